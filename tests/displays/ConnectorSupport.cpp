/*
 * Pairs the recording display's DECLARE_CLASS with one IMPLEMENT_CLASS, kept out of the header so
 * that several tests can include it.
 */
#include "ConnectorSupport.h"

IMPLEMENT_CLASS(testsupport::TRecordingDisplay, TComponent)
