/*
 * Holds the process-wide trace sink and forwards each line to it.
 */
#include "ksLookup/core/KyTrace.h"

TKyTraceSink KyTraceSink;

void KyDebugTrace(const String& line) {
  if (KyTraceSink) KyTraceSink(line);
}
