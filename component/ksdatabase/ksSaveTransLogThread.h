// A thread that hands one text to a transaction log (a database's
// OnSaveTransToLog) and frees itself; a failure of the log is recorded in
// the runtime's log as "SaveTransLogError". Databases wait for every such
// thread before they are freed, so none calls into a freed database.
#pragma once

#include "platform/rtl/Threads.h"
#include "platform/rtl/Types.h"

class TksDatabase;

class TSaveTransLogThread : public TThread {
 public:
  // Starts at once and frees itself when done. The text goes to database's
  // event, or with none to the default database's (SaveToTransLog).
  explicit TSaveTransLogThread(const String& text, TksDatabase* database = nullptr);
  ~TSaveTransLogThread() override;

  // Starts such a thread unless text is blank.
  static void ExecuteThreaded(const String& text, TksDatabase* database = nullptr);
  // Returns once no such thread runs.
  static void WaitForAll();

 protected:
  void Execute() override;

 private:
  String FText;
  TksDatabase* FDatabase;
};
