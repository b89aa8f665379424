// The details an error row of the log gives for a dataset (its update
// table and SQL text), a script (its SQL text) or a stored procedure (its
// name); the database unit hands it to the log (LogErrorDetails).
#pragma once

#include "platform/rtl/Component.h"

String KsLogErrorDetails(const TComponent* sender, String& operation);
