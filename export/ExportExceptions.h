// The export suite's exception classes. Each carries only its message, one of
// the suite's texts (ExportMessages.h) formatted with what is at fault.
#pragma once

#include "platform/rtl/Exceptions.h"

// A property a run needs (a row source, a file or table name) is not set.
RTL_DECLARE_EXCEPTION(ESMEInvalidPropertyException, Exception)
RTL_DECLARE_EXCEPTION(ESMENotSupportedClassException, Exception)
RTL_DECLARE_EXCEPTION(ESMEInvalidFileNameException, Exception)
