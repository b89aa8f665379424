// Start-up and end of the database units: the SQL monitor and the log
// table's write step are joined to the runtime's log. Called after the
// runtime's start-up and before its end.
#pragma once

void ksDatabaseInitialize();
void ksDatabaseFinalize();
