// The results of the decoded files.
// The window exists from the start, in its place of the creation order; its contents
// come with its own work.
#pragma once

#include "classlib/Forms.h"

class Tf_result : public TForm {
  DECLARE_CLASS(Tf_result, TForm)
  explicit Tf_result(TComponent* AOwner);
};

extern Tf_result* f_result;

void RegisterU_results();
