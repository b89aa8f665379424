// import_bench --progress: the editor's progress window over a run. Only
// import_bench_progress holds the window (it links Qt and the import
// forms); import_bench, which loads no GUI library, hands such a run over
// to it.
#pragma once

#include <memory>

class TRADerevuBaseComponent;

// Makes ready what the window needs: the application (offscreen platform
// unless QT_QPA_PLATFORM says otherwise) and the import forms, kept alive
// by what it returns. argc and argv are the arguments without --progress,
// given the command line as it came; a build without the window runs
// import_bench_progress, beside its own executable, on that command line
// instead and never returns.
std::shared_ptr<void> StartProgress(int& argc, char** argv, char** given);
// The editor's progress options on the source: the window with its
// counters and animation, closing by itself after a clean run. A run that
// lost rows waits for its OK button, which the bench presses at once.
void ShowProgressWindow(TRADerevuBaseComponent& source);
