/*
 * Copying is settled between two objects: the target's Assign asks the source's AssignTo, and if
 * neither is overridden, an EConvertError names both classes.
 */
#include "Persistent.h"

#include "Exceptions.h"

IMPLEMENT_CLASS(TPersistent, TObject)

void TPersistent::Assign(TPersistent* Source) {
  if (Source) Source->AssignTo(this);
  else AssignError(nullptr);
}

void TPersistent::AssignTo(TPersistent* Dest) { Dest->AssignError(this); }

void TPersistent::AssignError(TPersistent* Source) {
  const std::string sourceName = Source ? Source->ClassName() : "nil";
  throw EConvertError("Cannot assign a " + sourceName + " to a " + ClassName());
}

std::string TPersistent::GetNamePath() { return ClassName(); }
