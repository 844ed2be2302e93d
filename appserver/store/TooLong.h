#pragma once

#include "appserver/store/Errors.h"

namespace appserver {

// The message a call interrupted by its time bound (TimeBound) answers with; `seconds` is the bound,
// `committed` whether a write of the call had committed before.
ServerError tooLong(qint64 seconds, bool committed = false);
// The same, of this thread's bound.
ServerError tooLong();

} // namespace appserver
