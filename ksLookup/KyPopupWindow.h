// The lookup's popup: the result grid above a bottom panel with a refresh
// button and a progress line ("Povezujem...", "Prenašam... (n of m)", the
// rows fetched and the seconds taken). An empty result shows the panel
// alone with its message.
#pragma once

#include <QWidget>
#include <functional>

#include "platform/rtl/Types.h"

class TKyGrid;

// The progress of the provider's fetch and the line it makes.
struct TKyPopupProgress {
  int ProgressCurrent = 0;
  int ProgressTotal = 0;
  bool RowCountReliable = false;
  Int64 LoadTimeTicks = 0;
  bool Changed = false;
  QString ProgressStr;
  // A progress call: -1 starts (the clock starts), -2 ends (the clock
  // stops), others report rows fetched of the total.
  void Record(int current, int total, bool reliable, Int64 nowTicks);
  // The line for the last call; rebuilt only after a change.
  const QString& Text();
};

inline constexpr char16_t cNoRowsText[] = u"Ni zapisov, ki bi ustrezali vnosu.";

class TKyPopupPanel;

class TKyPopupEditPopupWindow : public QWidget {
  Q_OBJECT

 public:
  explicit TKyPopupEditPopupWindow(TKyGrid* grid, QWidget* parent = nullptr);

  TKyGrid* Grid() const { return FGrid; }
  TKyPopupProgress& Progress() { return FProgress; }
  // Repaints the panel (after a progress change).
  void RefreshPanel();
  // The panel alone, for an empty result.
  bool PanelOnly() const { return FPanelOnly; }
  void SetPanelOnly(bool value);
  int PanelHeight() const;
  // The refresh button's rectangle in the panel.
  QWidget* Panel() const;
  std::function<void()> OnRefresh;

 private:
  TKyGrid* FGrid;
  TKyPopupPanel* FPanel;
  TKyPopupProgress FProgress;
  bool FPanelOnly = false;
};

// The size of the popup for the grid's rows and columns, the settings of
// the properties and the width of the combo box.
struct TKyPopupSizeInput {
  int DropDownRows = 8;
  int PopupMinHeight = 0;
  int PopupMinWidth = 0;
  int PopupWidth = 0;
  int PopupHeight = 0;
  int ComboWidth = 0;
  // The popup's border and margins, both sides together.
  int Frame = 2;
};
QSize CalculatePopupSize(TKyPopupEditPopupWindow* window, const TKyPopupSizeInput& input);
