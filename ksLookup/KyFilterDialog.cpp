/*
 * Runs a modal dialog that edits a lookup's filter. It offers a search line (a search field list
 * and a lookup combo box whose grid is shown in the dialog's body), an optional fixed WHERE
 * segment check and the criteria zone. The dialog works on a clone of the filter. The constructor
 * loads the stored dialog state through the redirected FilterGet. It rebuilds the clone's WHERE
 * from the rows with SaveFilter and hands the lookup a custom data source through ApplyFilter.
 * Every criteria change runs FilterChanged, which requeries through Requery. OK copies the chosen
 * row's key and the clone into the original; EditFilter runs the dialog and then locates that row
 * in a calling combo box.
 */
#include "ksLookup/KyFilterDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <climits>

#include "ksLookup/KyGrid.h"
#include "ksLookup/KyLookupComboBox.h"
#include "ksLookup/core/KyCommon.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/gui/DatePopupEdit.h"
#include "platform/gui/QtStrings.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "runtime/ksCommon.h"

namespace {

// The criterion type of a dropped cell's field; false for a type that
// makes no criterion.
bool GenericTypeOf(TFieldType type, TKyGenericDataType& generic) {
  // Time-only and timestamp fields count as dates too; any type not listed returns false, so a
  // dropped cell of such a field adds no row.
  switch (type) {
    case ftString: case ftFixedChar: case ftWideString: case ftFixedWideChar:
      generic = gdtString;
      return true;
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint: case ftByte:
      generic = gdtInteger;
      return true;
    case ftBoolean:
      generic = gdtBoolean;
      return true;
    case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd:
      generic = gdtFloat;
      return true;
    case ftDate: case ftTime: case ftDateTime: case ftTimeStamp:
      generic = gdtDateTime;
      return true;
    default:
      return false;
  }
}

}  // namespace

TKyFilterDialogForm::TKyFilterDialogForm(QWidget* owner, TKyFilter* filter, const QFont* font, bool allowMultiSort)
    : QDialog(owner), OrigFilter(filter) {
  // The dialog's criteria become conditions of the source's statement.
  if (!filter->DataSource.Kind().RunsStatement()) throw EKyDataSourceError(String(SDataSetNotSupported));
  if (font) setFont(*font);
  resize(792, 491);
  setSizeGripEnabled(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(0xD8, 0xE0, 0xE5));
  setPalette(pal);
  // Edits go to the clone; the caller's filter changes only in ReturnSelectedRowAndFilter or
  // EditFilter.
  FFilter = filter->Clone();
  // An empty result field is filled in from the data source once, so later lookups have one.
  if (FFilter->DataSource.ResultField.empty()) FFilter->DataSource.ResultField = FFilter->DataSource.GetResultField(true);

  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(0, 0, 0, 8);
  main->setSpacing(0);
  Pan_DialogHeader = new QWidget(this);
  auto* header = new QVBoxLayout(Pan_DialogHeader);
  header->setContentsMargins(0, 0, 0, 0);
  header->setSpacing(0);
  auto* patternEntry = new QWidget(Pan_DialogHeader);
  auto* entry = new QHBoxLayout(patternEntry);
  entry->setContentsMargins(8, 8, 8, 8);
  entry->setSpacing(8);
  Lab_SearchField = new QLabel(QStringLiteral("Išči po:"), patternEntry);
  Cb_SearchFields = new QComboBox(patternEntry);
  Cb_SearchFields->setFixedWidth(142);
  Lcb_SearchPattern = new TKyLookupComboBox(patternEntry);
  Lcb_SearchPattern->SetMaxRecordFetch(filter->MaxRecordFetch);
  entry->addWidget(Lab_SearchField);
  entry->addWidget(Cb_SearchFields);
  entry->addWidget(Lcb_SearchPattern, 1);
  header->addWidget(patternEntry);
  // The calendar's anchor: outside the layout, laid over the search line
  // while its calendar shows.
  Dat_SearchPattern = new TDatePopupEdit(patternEntry);
  Dat_SearchPattern->hide();

  Pan_FixedWhereSegment = new QWidget(Pan_DialogHeader);
  auto* fixed = new QHBoxLayout(Pan_FixedWhereSegment);
  fixed->setContentsMargins(16, 4, 16, 4);
  Chk_FixedWhereSegment = new QCheckBox(Pan_FixedWhereSegment);
  fixed->addWidget(Chk_FixedWhereSegment);
  header->addWidget(Pan_FixedWhereSegment);

  Panel1 = new QWidget(Pan_DialogHeader);
  auto* row = new QHBoxLayout(Panel1);
  row->setContentsMargins(8, 0, 8, 8);
  row->setSpacing(8);
  Pan_FilterContainer = new TKyGroupBox(Panel1);
  Pan_FilterContainer->ZoneVerticalMargins = 8;
  row->addWidget(Pan_FilterContainer, 1);
  auto* buttons = new QVBoxLayout();
  buttons->setSpacing(6);
  Chk_FilterActive = new QCheckBox(QStringLiteral("Upoštevaj filter pri zgornjem informativnem prikazu"), Panel1);
  Chk_FilterActive->hide();
  auto* buttonRow = new QHBoxLayout();
  const auto makeButton = [this](const QString& caption, const QString& name) {
    QPushButton* button = OnGetButtonClass ? OnGetButtonClass(Panel1) : nullptr;
    if (!button) button = new QPushButton(Panel1);
    button->setText(caption);
    button->setObjectName(name);
    button->setFixedWidth(80);
    return button;
  };
  Btn_Ok = makeButton(QStringLiteral("Potrdi"), QStringLiteral("btnOK"));
  Btn_Cancel = makeButton(QStringLiteral("Prekliči"), QStringLiteral("btnCancel"));
  buttonRow->addWidget(Btn_Ok);
  buttonRow->addWidget(Btn_Cancel);
  if (OnAdjustStyle) OnAdjustStyle(this);
  buttons->addLayout(buttonRow);
  buttons->addStretch(1);
  row->addLayout(buttons);
  header->addWidget(Panel1);
  main->addWidget(Pan_DialogHeader);

  Pan_GridContainer = new QWidget(this);
  main->addWidget(Pan_GridContainer, 1);
  auto* gridBox = new QVBoxLayout(Pan_GridContainer);
  gridBox->setContentsMargins(8, 0, 8, 0);
  // The lookup's grid is shown in the dialog's body rather than as a popup.
  Lcb_SearchPattern->DetachGrid(Pan_GridContainer);
  TKyGrid* grid = Lcb_SearchPattern->Lookup().Grid();
  grid->SetMultiSort(allowMultiSort);
  grid->setDragEnabled(true);
  FSyncTimer = new QTimer(this);
  FSyncTimer->setSingleShot(true);
  connect(FSyncTimer, &QTimer::timeout, this, [this] { SyncGridScrollRowTimeout(); });
  // Each row scroll restarts the timer, so SyncEvent hears of a row only after scrolling has
  // paused for the lookup's typing timeout.
  grid->OnScrollRow = [this](TKyGrid*, Int64) {
    if (!IsDestroying) FSyncTimer->start(Lcb_SearchPattern->Lookup().GetTypingTimeout());
  };
  // Sorting by one column with Alt held makes that column the search field.
  grid->OnUserSort = [this](TKyGrid* sorted, Qt::KeyboardModifiers modifiers) {
    // The list gets one item per data source column, in column order, so the sort column's index
    // picks the same field.
    if (!(modifiers & Qt::AltModifier) || sorted->SortColumns().Count() != 1) return;
    const int column = sorted->SortColumns().Columns().front().Index;
    if (column >= 0 && column < Cb_SearchFields->count()) Cb_SearchFields->setCurrentIndex(column);
  };

  grid->OnFieldsAvailable = [this](TKyGrid*) {
    // Fields arrive with every fetch; the tagged button is added only once, and not while loading.
    if (!Loading && IsDateSearchField() && Lcb_SearchPattern->GetButtonIndex(cTagDateSearchButton) < 0)
      Lcb_SearchPattern->AddTaggedButton(bkDown, cTagDateSearchButton);
  };
  connect(Cb_SearchFields, &QComboBox::currentIndexChanged, this, [this] { SearchFieldChanged(); });
  Lcb_SearchPattern->OnBeforeEditValueLookup = [this](TKyCustomLookupComboBox*, String&, TKyDataTypeHint& hint) {
    // With a date search field, the typed text is looked up as a date.
    if (IsDateSearchField()) hint = dhDateTime;
  };
  Lcb_SearchPattern->OnButtonClick = [this](TKyCustomLookupComboBox* box, int visibleIndex) {
    const int index = box->GetButtonIndex(cTagDateSearchButton);
    // The click reports a visible index, so the tagged button's index is turned into its visible
    // index before the two are compared.
    if (index >= 0 && box->VisibleIndexOf(index) == visibleIndex) DateSearchButtonClick();
  };
  if (TKyDataProvider* provider = Lcb_SearchPattern->Lookup().OwnDataProvider())
    provider->OnParamValueRequired = [this](const String& name, Variant& value) { ParamValueRequired(name, value); };
  Lcb_SearchPattern->InnerEdit()->installEventFilter(this);
  Lcb_SearchPattern->installEventFilter(this);
  connect(Btn_Ok, &QPushButton::clicked, this, [this] { ReturnSelectedRowAndFilter(); });
  connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
  Pan_FilterContainer->OnFilterChanged = [this](QObject*, TKyFilterChangeType type) { FilterChanged(type); };
  Pan_FilterContainer->OnHandleDrop = [this](TKyGrid* source) { HandleDrop(source); };
  connect(Chk_FilterActive, &QCheckBox::toggled, this, [this] {
    // Each toggle requeries, with the criteria or without them.
    if (!Loading) Requery();
  });
  connect(Chk_FixedWhereSegment, &QCheckBox::toggled, this, [this](bool checked) {
    if (Loading) return;
    FilterChanged(fctStructure);
    // Turning the segment on also turns the filter on.
    if (checked) Chk_FilterActive->setChecked(true);
  });
  const TKyFixedWhereSegment& segment = FFilter->FixedWhereSegment;
  if (!segment.Segment.empty()) {
    Chk_FixedWhereSegment->setText(ToQString(segment.DisplayName));
    Chk_FixedWhereSegment->setChecked(segment.Enabled);
  } else {
    // A hidden check box counts as off when SaveFilter stores the segment.
    Pan_FixedWhereSegment->hide();
  }

  // The search fields: one item per column; the last search field wins.
  const TKyDataSourceColumns& columns = FFilter->DataSource.Columns;
  int selected = -1;
  int labelWidth = 0;
  const QFontMetrics fm(Pan_FilterContainer->font());
  for (Integer i = 0; i < columns.GetCount(cctFieldNames); ++i) {
    const QString caption = ToQString(columns.GetDisplayNameByIndex(i));
    Cb_SearchFields->addItem(caption);
    if (FFilter->DataSource.IsSearchField(columns.GetFieldNameByIndex(i))) selected = int(i);
    // The widest caption with its colon, plus the width of an "M" and 4 px: a 60 px caption, a 3
    // px colon and a 9 px M give 76.
    labelWidth = std::max(labelWidth, fm.horizontalAdvance(caption + QLatin1Char(':')) + fm.horizontalAdvance(QLatin1Char('M')) + 4);
  }
  if (Pan_FilterContainer->MaxLabelWidth == 0) Pan_FilterContainer->MaxLabelWidth = labelWidth;
  Cb_SearchFields->setCurrentIndex(selected >= 0 ? selected : 0);

  // Shift held while the dialog opens skips the stored filter.
  const int chosenByDataSource = Cb_SearchFields->currentIndex();
  // LoadFilter may choose a different search field from the stored state; the check below compares
  // against it.
  if (!(QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier)) LoadFilter(*FFilter);
  // tempOnly: rebuilds the clone's WHERE from the loaded rows without writing the stored copy.
  SaveFilter(*FFilter, true);
  // An inactive filter (no rows and no enabled segment) queries the plain source.
  ApplyFilter(*FFilter, !Chk_FilterActive->isChecked());
  AdjustDialogHeaderHeight();
  // Until here the check box and field handlers above do not requery.
  Loading = false;
  if (Cb_SearchFields->currentIndex() == chosenByDataSource) {
    // The list opens on the host's current key: its row first and chosen,
    // every other row after it.
    Lcb_SearchPattern->SetEditValueEx(FFilter->Key.Value, false, false);
    try {
      Lcb_SearchPattern->PerformLookup(smDistinctWithAll, INT_MAX);
    } catch (const std::exception&) {
      // The grid keeps what it has; the user may still search.
    }
    // A date field the data source searches has its calendar from the
    // start (or from when the fetch brings the fields); the hint waits for
    // the user to choose such a field.
    if (IsDateSearchField()) Lcb_SearchPattern->AddTaggedButton(bkDown, cTagDateSearchButton);
  } else {
    // The stored filter chose another search field: the list follows it,
    // searching the host's current row's value of that field.
    if (FFilter->DataSet) FFilter->Key.Value = Variant(FFilter->Key.SearchFieldValue);
    Lcb_SearchPattern->SetEditValueEx(FFilter->Key.Value, false, false);
    SearchFieldChanged();
  }
  // The column layout read by LoadFilter is applied once the grid has its columns.
  LoadGridColumns(FGridLayout);
  // The stored copy is written at once, so its format and grid layout are current.
  SaveFilter(*FFilter, false);
}

TKyFilterDialogForm::~TKyFilterDialogForm() {
  // Set first, so a scroll during teardown no longer starts the sync timer.
  IsDestroying = true;
  HideDateSearchHint();
  FSyncTimer->stop();
  // Callbacks that capture this form are cleared before its members are destroyed.
  Lcb_SearchPattern->Lookup().Grid()->OnScrollRow = nullptr;
  Lcb_SearchPattern->Lookup().Grid()->OnFieldsAvailable = nullptr;
}

void TKyFilterDialogForm::SyncGridScrollRowTimeout() {
  if (!SyncEvent) return;
  TKyGrid* grid = Lcb_SearchPattern->Lookup().Grid();
  // No current row gives record number 0, which leads to a null record.
  const Int64 recNo = grid->currentIndex().isValid() ? grid->GetNodeRecNo(grid->currentIndex().row()) : 0;
  TKyDataProvider* provider = Lcb_SearchPattern->Lookup().OwnDataProvider();
  IKyRecord* record = nullptr;
  // The record is used only if the jump lands on the requested row.
  if (recNo > 0 && provider && provider->JumpTo(Integer(recNo)) == recNo) record = &provider->Record();
  SyncEvent(record);
}

bool TKyFilterDialogForm::EditFilter(QWidget* owner, TKyFilter& filter, const QFont* font, bool allowMultiSort,
                                     TKyFilterSyncEvent syncEvent, TKyCustomLookupComboBox* parentComboBox) {
  TKyFilterDialogForm dialog(owner, &filter, font, allowMultiSort);
  dialog.SyncEvent = std::move(syncEvent);
  const bool ok = dialog.exec() == QDialog::Accepted;
  // The stored copy is written whether the dialog was accepted or cancelled.
  dialog.SaveFilter(*dialog.FFilter, false);
  if (!ok || !parentComboBox) return ok;
  filter.Assign(dialog.FFilter.get());
  // With a combo box the filter is copied, and the result is true only when the chosen row was not
  // located in the box.
  return !dialog.LookupLocate(parentComboBox);
}

bool TKyFilterDialogForm::LookupLocate(TKyCustomLookupComboBox* comboBox) {
  TKyGrid* grid = Lcb_SearchPattern->Lookup().Grid();
  const int row = grid->currentIndex().isValid() ? grid->currentIndex().row() : 0;
  // A current row beyond the grid's rows is passed as -1.
  const Int64 recNo = grid->GetNodeRecNo(row < grid->RowCount() ? row : -1);
  bool located = false;
  try {
    // The box looks the key up (one search); the host hears of the choice
    // once, below.
    comboBox->SetEditValueEx(FFilter->Key.Value, false, true);
    IKyDataProviderEx* provider = grid->Provider();
    IKyDataProviderEx* own = comboBox->Lookup().GetDataProvider();
    // Both providers must be open and the grid's provider must land on the row; otherwise the box
    // keeps the key set above.
    if (recNo > 0 && provider && own && own->GetActive() && provider->JumpTo(Integer(recNo)) == recNo) {
      // The row by the values of the fields both results have: the list's
      // statement adds a column of its own for the key's row, which the
      // box's key search does not have.
      std::vector<String> names;
      std::vector<Variant> values;
      for (Integer i = 0; i < provider->GetFieldCount(); ++i) {
        const String name = provider->GetField(i)->FieldName();
        if (!own->FindField(name)) continue;
        names.push_back(name);
        values.push_back(provider->GetField(i)->Value());
      }
      located = own->Locate(names, values, {});
    }
  } catch (const std::exception&) {
    located = false;
  }
  // Called whether or not the row was located and whether or not the search threw.
  comboBox->DoFakeCloseUp(true);
  return located;
}

QString TKyFilterDialogForm::StoredText() const {
  std::vector<String> rows;
  for (int i = 0; i < Pan_FilterContainer->GetFilterCriteriaCount(); ++i) {
    const String text = Pan_FilterContainer->GetFilterCriterion(i)->ToStorageString();
    if (!text.empty()) rows.push_back(text);
  }
  // Old format: only the criteria text.
  if (OldFilterstorageFormat) return ToQString(KyFilterStorageText(rows));
  TStringList lines;
  lines.SetValues(u"Filter", KyFilterStorageText(rows));
  // The search field is stored by its caption, the text LoadFilter compares against.
  lines.SetValues(u"SearchField", FromQString(Cb_SearchFields->currentText()));
  lines.SetValues(u"Grid fields", SaveGridColumns());
  return ToQString(lines.CommaText());
}

void TKyFilterDialogForm::LoadFilter(TKyFilter& source) {
  Pan_FilterContainer->ClearCriterions();
  FGridLayout.clear();
  const TKyFilterParseCallback addCriterion = [this](const String& fieldName, const String& displayName,
                                                     TKyComparisonOperator op, TKyGenericDataType type,
                                                     const std::vector<Variant>& values, Integer count) {
    const Variant low = count > 0 ? values[0] : Variant();
    const Variant high = count > 1 ? values[1] : Variant();
    Pan_FilterContainer->AddFilterCriterion(fieldName, displayName, low, high, type, op);
  };
  bool loaded = false;
  try {
    String text;
    bool success = false;
    // success false means there is no stored copy, and the filter's own FilterStorage is parsed
    // below.
    Redirected().FilterGet(nullptr, text, success);
    if (success) {
      TStringList lines;
      lines.SetCommaText(text);
      String storage = text;
      // A stored text without the Filter or SearchField names is taken whole as criteria text in
      // the old format.
      if (lines.IndexOfName(u"Filter") >= 0 || lines.IndexOfName(u"SearchField") >= 0) {
        const QString searchField = ToQString(lines.Values(u"SearchField"));
        for (int i = 0; i < Cb_SearchFields->count(); ++i)
          if (i != Cb_SearchFields->currentIndex() && Cb_SearchFields->itemText(i).compare(searchField, Qt::CaseInsensitive) == 0) {
            Cb_SearchFields->setCurrentIndex(i);
            // The key's search field is the column's field name, found at the same index as the
            // caption.
            source.Key.SearchField = FFilter->DataSource.Columns.GetFieldNameByIndex(i);
            // The host's current row's value of that field, which the list
            // then searches.
            if (FFilter->DataSet)
              if (TField* field = FFilter->DataSet->FindField(source.Key.SearchField))
                source.Key.SearchFieldValue = field->AsString();
          }
        storage = lines.Values(u"Filter");
        FGridLayout = lines.Values(u"Grid fields");
      }
      // Each parsed criterion becomes a row through addCriterion, with its first value as the low
      // bound and its second as the high.
      source.ParseFilterStorage(storage, false, addCriterion);
      loaded = true;
    }
  } catch (const std::exception&) {
    // Rows the failed text made go first, so the fallback does not add
    // its rows beside them.
    Pan_FilterContainer->ClearCriterions();
    FGridLayout.clear();
  }
  // Also used after a stored text that failed to load.
  if (!loaded) source.ParseFilterStorage(AnsiToString(source.FilterStorage), false, addCriterion);
  const bool active = Pan_FilterContainer->GetFilterCriteriaCount() > 0 ||
                      (!source.FixedWhereSegment.Segment.empty() && source.FixedWhereSegment.Enabled);
  // Both enabled and checked follow whether anything filters.
  Chk_FilterActive->setEnabled(active);
  Chk_FilterActive->setChecked(active);
}

void TKyFilterDialogForm::SaveFilter(TKyFilter& dest, bool tempOnly) {
  // A filter other than the clone or the original, such as Requery's temporary one, first gets the
  // clone's data source and segment.
  if (&dest != FFilter.get() && &dest != OrigFilter) {
    dest.DataSource = FFilter->DataSource;
    dest.FixedWhereSegment = FFilter->FixedWhereSegment;
  }
  dest.OrderBy = Lcb_SearchPattern->Lookup().GetDataProvider()->GetLastOrderBy();
  // The WHERE and its parameters are rebuilt from the rows, skipping rows without an operator.
  dest.ParameterizedWhere.Params.Clear();
  dest.ParameterizedWhere.Where.clear();
  std::vector<String> rows;
  for (int i = 0; i < Pan_FilterContainer->GetFilterCriteriaCount(); ++i) {
    const String text = Pan_FilterContainer->GetFilterCriterion(i)->ToStorageString();
    if (!text.empty()) rows.push_back(text);
  }
  dest.ParseFilterStorage(KyFilterStorageText(rows), true);
  if (!tempOnly) {
    try {
      String text = FromQString(StoredText());
      bool success = false;
      Redirected().FilterSave(nullptr, text, success);
    } catch (const std::exception&) {
      // The dialog goes on without the stored copy.
    }
  }
  // A hidden check box counts as off.
  dest.FixedWhereSegment.Enabled = !Pan_FixedWhereSegment->isHidden() && Chk_FixedWhereSegment->isChecked();
}

void TKyFilterDialogForm::ApplyFilter(const TKyFilter& filter, bool empty) {
  TKyDataSourceInfo copy = filter.DataSource;
  // With empty set, the WHERE and ActiveParams are left as they were; only the fixed parameters
  // are added.
  if (!empty) {
    if (!filter.FixedWhereSegment.Segment.empty() && filter.FixedWhereSegment.Enabled)
      copy.AddToWhere(filter.FixedWhereSegment.Segment);
    if (!filter.ParameterizedWhere.Where.empty()) copy.AddToWhere(filter.ParameterizedWhere.Where);
    ActiveParams.Assign(filter.ParameterizedWhere.Params);
  }
  AddFixedParams(filter);
  copy.Name = "Custom";
  copy.FreeEntryModes = {feUnbound};
  // The lookup gets the modified copy; the filter's own data source is left unchanged.
  Lcb_SearchPattern->Lookup().SetCustomDataSource(copy);
}

void TKyFilterDialogForm::AddFixedParams(const TKyFilter& filter) {
  // The criteria's own parameters are named "FilterParam..."; an entry
  // already there keeps its value rather than being added again.
  for (const TStoredFieldItem& item : filter.FixedParams.FFields)
    if (item.Name.find(u"FilterParam") == String::npos && !ActiveParams.FindParam(item.Name))
      ActiveParams.AddParam(item.Name, item.Name, item.Value, gdtUnknown);
}

void TKyFilterDialogForm::ParamValueRequired(const String& name, Variant& value) {
  if (const TKyParam* active = ActiveParams.FindParam(name)) {
    value = active->Value;
    return;
  }
  // The original's fixed parameters are added here, and the search is run again.
  AddFixedParams(*OrigFilter);
  const TKyParam* param = ActiveParams.FindParam(name);
  if (!param) param = OrigFilter->ParameterizedWhere.Params.FindParam(name);
  if (!param) {
    QMessageBox::warning(QApplication::activeWindow(), QStringLiteral("Warning"),
                         QString::fromUtf16(SUnknownParameter) + ToQString(name));
    return;
  }
  const int index = Cb_SearchFields->currentIndex();
  const bool searched = index >= 0 && SameText(param->FieldName, FFilter->DataSource.Columns.GetFieldNameByIndex(index));
  // A parameter on the current search field takes the typed text, e.g. a parameter on NAME while
  // searching NAME gets "smi" as typed; any other parameter keeps its stored value.
  value = searched ? Variant(FromQString(Lcb_SearchPattern->Text())) : param->Value;
}

void TKyFilterDialogForm::Requery() {
  // A throwaway filter: SaveFilter fills its data source and WHERE from the clone and the rows.
  TKyFilter temporary(u"", u"");
  SaveFilter(temporary, true);
  ApplyFilter(temporary, !Chk_FilterActive->isChecked());
  try {
    Lcb_SearchPattern->PerformLookup(false, INT_MAX);
  } catch (const std::exception&) {
  }
}

void TKyFilterDialogForm::FilterChanged(TKyFilterChangeType changeType) {
  // Every criteria change clears the typed search text.
  Lcb_SearchPattern->SetEditValueEx(Variant(String()), false, false);
  const bool active = Pan_FilterContainer->GetFilterCriteriaCount() > 0 ||
                      (!Pan_FixedWhereSegment->isHidden() && Chk_FixedWhereSegment->isChecked());
  Chk_FilterActive->setEnabled(active);
  AdjustDialogHeaderHeight();
  const bool old = Chk_FilterActive->isChecked();
  // A change of the check box requeries through its own handler.
  const bool wasLoading = Loading;
  Chk_FilterActive->setChecked(active);
  // Adding the first row turns active from false to true, so the check box's handler requeries and
  // this line does not, unless the change is a value change. When active stays the same there is
  // no toggle, and this line requeries.
  if (!wasLoading && (active == old || changeType == fctValue)) Requery();
}

void TKyFilterDialogForm::AdjustDialogHeaderHeight() {
  // Item 0 is the search line; the zone's panel counts at its current height, which
  // AdjustParentHeight has set.
  int height = Pan_DialogHeader->layout()->itemAt(0)->widget()->sizeHint().height() + Panel1->height();
  if (!Pan_FixedWhereSegment->isHidden()) height += Pan_FixedWhereSegment->sizeHint().height();
  Pan_DialogHeader->setFixedHeight(height);
}

void TKyFilterDialogForm::HandleDrop(TKyGrid* sourceGrid) {
  TKyGrid* grid = Lcb_SearchPattern->Lookup().Grid();
  // Only cells of the dialog's own grid make rows, and the dropped cell is taken to be the grid's
  // current cell.
  if (sourceGrid != grid || !grid->currentIndex().isValid()) return;
  const int column = grid->currentIndex().column();
  const Int64 recNo = grid->GetNodeRecNo(grid->currentIndex().row());
  IKyDataProviderEx* provider = grid->Provider();
  if (recNo <= 0 || !provider || provider->JumpTo(Integer(recNo)) != recNo) return;
  const String fieldName = grid->GetFieldNameByColumnIndex(column);
  TField* field = provider->FindField(fieldName);
  TKyGenericDataType type = gdtUnknown;
  if (!field || !GenericTypeOf(field->DataType(), type)) return;
  const String displayName = FFilter->DataSource.Columns.GetDisplayNameByIndex(column);
  // The new row starts with coStarts and the cell's value; a type that does not offer coStarts
  // falls back to its first operator, coEquals.
  Pan_FilterContainer->AddFilterCriterion(fieldName, displayName, field->Value(), Variant(), type, coStarts);
}

void TKyFilterDialogForm::ReturnSelectedRowAndFilter() {
  TKyGrid* grid = Lcb_SearchPattern->Lookup().Grid();
  int row = grid->currentIndex().isValid() ? grid->currentIndex().row() : 0;
  const Int64 recNo = grid->GetNodeRecNo(row < grid->RowCount() ? row : -1);
  IKyDataProviderEx* provider = grid->Provider();
  // Without a row the key stays as it was, but the filter is still saved and handed back.
  if (recNo > 0 && provider && provider->JumpTo(Integer(recNo)) == recNo) {
    if (TField* result = provider->FindField(FFilter->DataSource.GetResultField(false))) FFilter->Key.Value = result->Value();
    FFilter->Key.ValueIsPartial = false;
    FFilter->FixedWhereSegment.Enabled = !Pan_FixedWhereSegment->isHidden() && Chk_FixedWhereSegment->isChecked();
  }
  SaveFilter(*FFilter, false);
  OrigFilter->Assign(FFilter.get());
  accept();
}

String TKyFilterDialogForm::SaveGridColumns() const {
  TKyGrid* grid = Lcb_SearchPattern->Lookup().Grid();
  TStringList items;
  for (int i = 0; i < grid->ColumnCount(); ++i) {
    items.Add(grid->GetFieldNameByColumnIndex(i));
    // Three items per column: field name, visual position and width, e.g. CODE,0,120,NAME,1,200.
    items.Add(IntToStr(grid->horizontalHeader()->visualIndex(i)));
    items.Add(IntToStr(grid->columnWidth(i)));
  }
  return items.CommaText();
}

void TKyFilterDialogForm::LoadGridColumns(const String& text) {
  TKyGrid* grid = Lcb_SearchPattern->Lookup().Grid();
  TStringList items;
  items.SetCommaText(text);
  // Stops before an incomplete triple.
  for (int i = 0; i + 2 < items.Count(); i += 3) {
    const int column = grid->GetColumnIndexByFieldName(items[i]);
    if (column < 0) break;  // the first field without a column ends the layout
    bool ok = false;
    const int position = ToQString(items[i + 1]).toInt(&ok);
    // A position outside the grid's columns leaves the column where it is.
    if (ok && position >= 0 && position < grid->ColumnCount())
      grid->horizontalHeader()->moveSection(grid->horizontalHeader()->visualIndex(column), position);
    const int width = ToQString(items[i + 2]).toInt(&ok);
    // A zero or unreadable width keeps the current width.
    if (ok && width > 0) grid->setColumnWidth(column, width);
  }
}
