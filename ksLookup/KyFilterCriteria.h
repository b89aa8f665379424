// The criteria of the lookup's filter dialog: one row of controls per
// criterion (a close button, the column's caption, the comparison and one
// or two value editors of the column's type), kept in a drop zone that
// takes grid cells dragged onto it. A row reports its changes; typed
// values are reported after a pause, or at once on Enter.
#pragma once

#include <QGroupBox>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <vector>

#include "ksLookup/core/KyFilter.h"
#include "ksLookup/core/KyTypes.h"
#include "platform/rtl/Variant.h"

class QComboBox;
class QLabel;
class QToolButton;
class TKyGrid;
class TcxDataFilterCriteria;
class TcxGridDataBinding;

enum TKyFilterValueCount { fvcSingle, fvcRange };
enum TKyFilterChangeType { fctStructure, fctComparison, fctValue };
using TKyFilterChangedEvent = std::function<void(QObject* sender, TKyFilterChangeType changeType)>;

inline constexpr char16_t SDragHint[] = u"(Povlecite sem vrednost iz stolpca, po katerem želite filtrirati.)";
inline constexpr int cTypingTimeoutMs = 1000;

// The timer an editor owns: restarted by each key, it reports the typed
// value when the typing pauses.
class TTypingTimeoutTimer : public QTimer {
  Q_OBJECT

 public:
  explicit TTypingTimeoutTimer(QObject* owner);
  // Gives the component a timer calling the procedure; a component that
  // has one keeps its procedure and only stops it.
  static void AddTimer(QObject* component, std::function<void(QObject*)> procedure);
  static void Start(QObject* component);
  static void Stop(QObject* component);
  static TTypingTimeoutTimer* Of(QObject* component);

 private:
  std::function<void(QObject*)> FExecuteProcedure;
};

// One criterion. Slot 0 holds the value or the low bound, slot 1 the high.
class TKyFilterCriterionRow : public QFrame {
  Q_OBJECT

 public:
  TKyFilterCriterionRow(QWidget* owner, const String& fieldName, const String& displayName, const Variant& valueLo,
                        const Variant& valueHi, TKyGenericDataType dataType, TKyComparisonOperator op,
                        int labelWidth);

  const String& FieldName() const { return FFieldName; }
  const String& DisplayName() const { return FDisplayName; }
  TKyGenericDataType DataType() const { return FDataType; }
  TKyFilterValueCount ValueCount() const { return FValueCount; }
  // The operator chosen; false for none (a row of an unknown type).
  bool Operator(TKyComparisonOperator& op) const;
  QComboBox* ComparisonOperator() const { return Cb_ComparisonOperator; }
  QWidget* ValueEditor(int slot) const { return FEditors[slot]; }
  QToolButton* CloseButton() const { return Btn_Close; }
  // The criterion in the filter's storage form; empty without an operator.
  String ToStorageString() const;
  // For a host that filters a library grid by the criterion: adds it as a
  // condition on the column's field to the grid's filter, meaning what it
  // means in the lookup's own filter: an editor left empty asks for no value
  // ("=") or any value ("<>") and adds nothing to ">=" and "<="; an empty
  // bound of a range is the lowest or highest value of the type. Always
  // false.
  bool AddToGridFilter(const TcxGridDataBinding& binding, TcxDataFilterCriteria& filter) const;
  TKyFilterChangedEvent OnFilterChanged;

 private:
  void ToggleValueCount(TKyFilterValueCount count);
  QWidget* MakeEditor(const Variant& initial);
  Variant EditorValue(int slot) const;
  void FilterValueChanged(QObject* sender);
  void ComparisonOperatorChange();
  void CloseClick();
  bool eventFilter(QObject* watched, QEvent* event) override;
  String FFieldName, FDisplayName;
  TKyGenericDataType FDataType;
  TKyFilterValueCount FValueCount = fvcSingle;
  bool Loading = true;
  Variant InitialValueLo, InitialValueHi;
  // The criterion as its statement was last asked for: an editor that
  // ends its editing without changing it asks for nothing again.
  String FToldCriterion;
  QToolButton* Btn_Close;
  QLabel* Lab_DisplayName;
  QComboBox* Cb_ComparisonOperator;
  QPointer<QWidget> FEditors[2];
};

// The drop zone: rows in display order, and grid cells dropped onto it
// handed to the owner.
class TKyGroupBox : public QGroupBox {
  Q_OBJECT

 public:
  explicit TKyGroupBox(QWidget* parent = nullptr);
  void AddFilterCriterion(const String& fieldName, const String& displayName, const Variant& valueLo,
                          const Variant& valueHi, TKyGenericDataType dataType, TKyComparisonOperator op);
  // Removes the row at the index; an index outside the rows does nothing.
  void RemoveCriterion(int index);
  void ClearCriterions();
  int IndexOfFilterCriterion(const TKyFilterCriterionRow* row) const;
  TKyFilterCriterionRow* GetFilterCriterion(int index) const;
  int GetFilterCriteriaCount() const { return int(FFilterCriteria.size()); }
  // The height a row takes, with its margins, and the zone when empty.
  int RowHeight() const;
  int MaxLabelWidth = 0;
  // The zone's own top and bottom margins in its parent.
  int ZoneVerticalMargins = 8;
  TKyFilterChangedEvent OnFilterChanged;
  // The drag hint shown inside the empty zone; hidden while rows are there.
  QLabel* DragHint() const { return FDragHint; }
  // A grid cell dropped from this process's live grids.
  std::function<void(TKyGrid* sourceGrid)> OnHandleDrop;
  // Posted by a row's close button: the row is removed after its click.
  void PostRemoval(TKyFilterCriterionRow* row);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void AdjustParentHeight();
  QLabel* FDragHint;
  std::vector<TKyFilterCriterionRow*> FFilterCriteria;
};
