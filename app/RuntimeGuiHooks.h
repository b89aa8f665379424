// Fills the runtime library's display table with what Qt can answer.
#pragma once

// Font metrics of texts and the screen cursor (Qt's override cursor); forms,
// parents and window images stay unanswered until components are tied to
// widgets.
void InstallRuntimeGuiHooks();
