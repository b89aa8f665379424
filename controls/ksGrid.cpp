/*
 * Specializes the grid's DB table view so that each view gets the copy keys and its own popup
 * menu, opened over its cells or its header. On a right click, the view records itself and the
 * column under the mouse as the popup's hit view before showing the menu, so the menu's operations
 * act on that column. The grid's level reaches a view's popup properties. Four view classes are
 * registered under fixed names, each with a factory that makes it.
 */
#include "controls/ksGrid.h"

#include <QContextMenuEvent>
#include <QHeaderView>

#include "controls/ksGridPopup.h"

TkscxGridDBTableViewBase::TkscxGridDBTableViewBase(QWidget* parent)
    : TcxGridDBTableView(parent), FPopUpProperties(std::make_unique<TksGridPopUpProperties>(this)) {
  InstallGridCopyKeys(this);
  Site()->viewport()->installEventFilter(this);
  Site()->horizontalHeader()->viewport()->installEventFilter(this);
}

// The properties were made with this view as their owner, so they are freed first, while the view
// is still whole.
TkscxGridDBTableViewBase::~TkscxGridDBTableViewBase() { FPopUpProperties.reset(); }

bool TkscxGridDBTableViewBase::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ContextMenu && FCustomPopupMenu != nullptr) {
    // The column under the mouse, over a cell or over the header.
    const auto* menuEvent = static_cast<QContextMenuEvent*>(event);
    // The header maps the x position to its logical column, giving -1 beyond the last one, which
    // the popup code reads as no column.
    SetGridPopupHitView(this, Site()->horizontalHeader()->logicalIndexAt(menuEvent->pos().x()));
    FCustomPopupMenu->exec(menuEvent->globalPos());
    return true;
  }
  return TcxGridDBTableView::eventFilter(watched, event);
}

void TkscxGridDBTableView::Loaded() {
  SetHeaderEndEllipsis(true);
  SetHeaderAutoHeight(false);
}

TksGridPopUpProperties* TkscxGridBase::GetPopUpProperties() const {
  auto* view = dynamic_cast<TkscxGridDBTableViewBase*>(Level()->GridView());
  return view != nullptr ? view->PopUpProperties() : nullptr;
}

namespace {

template <class TView>
TcxGridViewFactory FactoryOf() {
  return [](QWidget* grid) -> TcxGridDBTableView* { return new TView(grid); };
}

constexpr char16_t TableViewName[] = u"Kestrum DB Table";
constexpr char16_t BandedViewName[] = u"Kestrum DB Banded Table";
constexpr char16_t CardViewName[] = u"Kestrum DB Card Table";
constexpr char16_t ChartViewName[] = u"Kestrum DB Chart Table";

}  // namespace

void RegisterGridViews() {
  RegisterGridViewClass(TableViewName, FactoryOf<TkscxGridDBTableView>());
  RegisterGridViewClass(BandedViewName, FactoryOf<TkscxGridDBBandedTableView>());
  RegisterGridViewClass(CardViewName, FactoryOf<TkscxGridDBCardView>());
  RegisterGridViewClass(ChartViewName, FactoryOf<TkscxGridDBChartView>());
}

void UnregisterGridViews() {
  UnregisterGridViewClass(BandedViewName);
  UnregisterGridViewClass(TableViewName);
  UnregisterGridViewClass(CardViewName);
  UnregisterGridViewClass(ChartViewName);
}
