// What an error row of the log says of the database layer's components
// beyond their class and name.
#include "component/ksdatabase/ksLogDetails.h"

#include "component/ksdatabase/ksDataset.h"
#include "component/ksdatabase/ksDatasetViewUpdate.h"
#include "component/ksdatabase/ksScript.h"
#include "component/ksdatabase/ksStoredProc.h"

String KsLogErrorDetails(const TComponent* sender, String& /*operation*/) {
  if (const auto* dataset = dynamic_cast<const TksDataset*>(sender))
    return u"TableName --> " + dataset->ViewUpdate().TableForUpdate() + u"\r\nSQL --> " + dataset->SQL();
  if (const auto* script = dynamic_cast<const TksScript*>(sender)) return u"SQL --> " + script->SQL();
  if (const auto* procedure = dynamic_cast<const TksStoredProc*>(sender))
    return u"SP name --> " + procedure->StoredProcName();
  return String();
}
