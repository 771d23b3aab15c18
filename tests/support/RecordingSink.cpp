/*
 * Holds the sink's class definition macro; its methods are inline.
 */
#include "RecordingSink.h"

namespace testsupport {

IMPLEMENT_CLASS_PROPS(TRecordingSink, TZelDSPComponent)

}  // namespace testsupport
