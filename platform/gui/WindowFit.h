// Keeping a window on its screen.
#pragma once

class QWidget;

// Shrinks a window that is larger than its screen's free area (a small
// screen, or a large scale factor) to that area, lowering its minimum size
// with it, and moves it so that its frame lies on the screen: the buttons
// along its bottom edge stay within reach. Call it when the window is shown.
void FitIntoScreen(QWidget* window);
