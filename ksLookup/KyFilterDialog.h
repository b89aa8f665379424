// The lookup's filter dialog: a search line (a choice of search field and
// a lookup combo box whose result grid lies in the dialog), a drop zone
// where cells dragged from the grid become criteria, an optional fixed
// condition of the host, and "Potrdi" / "Prekliči". The criteria are ANDed
// into a copy of the data source that the dialog's lookup searches;
// choosing a row returns its key in the filter. Criteria, search field
// and grid layout are stored through the host's FilterSave and FilterGet.
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>

#include "ksLookup/KyFilterCriteria.h"
#include "ksLookup/core/KyFilter.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTimer;
class IKyRecord;
class TDatePopupEdit;
class TKyCustomLookupComboBox;
class TKyGrid;
class TKyLookupComboBox;

// The caller hears the row the user rests on (null: no row).
using TKyFilterSyncEvent = std::function<void(IKyRecord* record)>;

// The tag of the search line's calendar button, shown while the search
// field is a date.
inline constexpr int cTagDateSearchButton = 377123;

inline constexpr char16_t SDateSearchHint[] =
    u"Za delno iskanje po datumih uporabite obliko YYYY-MM-DD in posebni znak %.\r\n"
    u"Primeri:\r\n"
    u"  2001-09-%, %-%-01, 2001-%-01";

inline constexpr char16_t SUnknownParameter[] = u"Unknown parameter in SQL: ";

inline constexpr char16_t SDataSetNotSupported[] =
    u"TDataSet based data sources are not yet supported by the filter dialog.";

class TKyFilterDialogForm : public QDialog {
  Q_OBJECT

 public:
  // Raises EKyDataSourceError for a data source of the table kind.
  TKyFilterDialogForm(QWidget* owner, TKyFilter* filter, const QFont* font, bool allowMultiSort);
  ~TKyFilterDialogForm() override;

  // Shows the dialog modally; true when a row was chosen (its key is then
  // in the filter). Called from a combo box, the box moves to the chosen
  // row, and true then means it could not: it must take the key itself.
  static bool EditFilter(QWidget* owner, TKyFilter& filter, const QFont* font, bool allowMultiSort,
                         TKyFilterSyncEvent syncEvent = nullptr, TKyCustomLookupComboBox* parentComboBox = nullptr);

  // Heard once the focused row has stayed for the lookup's typing timeout.
  TKyFilterSyncEvent SyncEvent;

  // Class-wide host hooks: the host's kind of push button for "Potrdi" and
  // "Prekliči" (null: a plain one), and a restyling of each dialog once its
  // buttons are made.
  static inline std::function<QPushButton*(QWidget* parent)> OnGetButtonClass;
  static inline std::function<void(TKyFilterDialogForm* dialog)> OnAdjustStyle;

  TKyFilter& Filter() { return *FFilter; }
  TKyGroupBox* DropZone() const { return Pan_FilterContainer; }
  QComboBox* SearchFields() const { return Cb_SearchFields; }
  TKyLookupComboBox* SearchPattern() const { return Lcb_SearchPattern; }
  QCheckBox* FilterActive() const { return Chk_FilterActive; }
  QPushButton* OkButton() const { return Btn_Ok; }
  // The calendar laid over the search line by the date button.
  TDatePopupEdit* DateSearch() const { return Dat_SearchPattern; }
  // The date-search hint while it shows, else null.
  QWidget* DateSearchHint() const { return HintWnd; }
  // A cell of the dialog's own grid dropped on the zone becomes a row.
  void HandleDrop(TKyGrid* sourceGrid);
  // Reads the stored filter (the host's, else the filter's own text).
  void LoadFilter(TKyFilter& source);
  // Writes the rows into dest; unless tempOnly, also to the host.
  void SaveFilter(TKyFilter& dest, bool tempOnly);
  // The stored text: "Filter", "SearchField" and "Grid fields" lines; or,
  // with OldFilterstorageFormat, the criteria's storage text alone.
  QString StoredText() const;
  // For a host whose stored filters predate the search field and the
  // grid layout (set it in OnAdjustStyle: the dialog stores its text
  // before it shows). Either form is read back.
  bool OldFilterstorageFormat = false;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The search field and the date search (KyFilterDialogSearch.cpp).
  void SearchFieldChanged();
  bool IsDateSearchField() const;
  void DateSearchButtonClick();
  void LayDateSearchOverPattern();
  void ShowDateSearchHint();
  void HideDateSearchHint();
  void ApplyFilter(const TKyFilter& filter, bool empty);
  // The values of the lookup statement's parameters: the criteria's, and
  // the host's fixed ones.
  void ParamValueRequired(const String& name, Variant& value);
  void AddFixedParams(const TKyFilter& filter);
  void FilterChanged(TKyFilterChangeType changeType);
  void Requery();
  void ReturnSelectedRowAndFilter();
  // Moves the combo box to the grid's focused (else first) row; false when
  // its own provider does not find that row.
  bool LookupLocate(TKyCustomLookupComboBox* comboBox);
  void AdjustDialogHeaderHeight();
  String SaveGridColumns() const;
  void LoadGridColumns(const String& text);
  void SyncGridScrollRowTimeout();
  QTimer* FSyncTimer;
  std::unique_ptr<TKyFilter> FFilter;
  TKyFilter* OrigFilter;
  bool Loading = true;
  String FGridLayout;
  TKyParams ActiveParams;
  QWidget* Pan_DialogHeader;
  QLabel* Lab_SearchField;
  QComboBox* Cb_SearchFields;
  TKyLookupComboBox* Lcb_SearchPattern;
  QWidget* Pan_FixedWhereSegment;
  QCheckBox* Chk_FixedWhereSegment;
  QWidget* Panel1;
  TKyGroupBox* Pan_FilterContainer;
  QCheckBox* Chk_FilterActive;
  QWidget* Pan_GridContainer;
  QPushButton* Btn_Ok;
  QPushButton* Btn_Cancel;
  TDatePopupEdit* Dat_SearchPattern;
  QPointer<QWidget> HintWnd;
  bool IsDestroying = false;
};
