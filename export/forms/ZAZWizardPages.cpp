// The export wizard form's pages: the widgets of each of the ten steps, bound
// to the controls of the model.
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "export/ExportSettings.h"
#include "export/forms/ZAZWizard.h"
#include "export/forms/ZAZWizardWidgets.h"
#include "export/writers/ExportToADO.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/QtStrings.h"
#include "platform/gui/WidgetBinder.h"

using namespace SME;

namespace {

QGroupBox* RadioGroup(QWidget* parent) { return TWidgetBinder::RadioGroupBox(parent); }

// A radio group's columns: the control's Tag where it sets one.
void DefaultColumns(TWidgetBinding& binding, const TWizardControl& control, Integer columns) {
  // Replaces the binder's one-column fallback: a Tag of 0 with a default of 2 gives two columns.
  // The control is captured by reference.
  binding.State.Columns = [&control, columns] { return control.Tag > 0 ? control.Tag : columns; };
}

// A memo shows and edits the lines of a list.
void BindLines(TWidgetBinding& binding, std::vector<String>& lines) {
  // Joins the list with newlines for the memo. SetText splits on newlines, so "a\n\nb" gives three
  // lines with an empty middle one, while an empty text gives an empty list rather than one empty
  // line.
  binding.State.Text = [&lines] {
    QStringList list;
    for (const String& line : lines) list << ToQString(line);
    return FromQString(list.join(QLatin1Char('\n')));
  };
  binding.State.SetText = [&lines](const String& text) {
    lines.clear();
    if (text.empty()) return;
    for (const QString& line : ToQString(text).split(QLatin1Char('\n'))) lines.push_back(FromQString(line));
  };
}

QGridLayout* Grid(QWidget* page) {
  auto* grid = new QGridLayout(page);
  // Four pixels of margin on every side of each page built with it.
  grid->setContentsMargins(4, 4, 4, 4);
  return grid;
}

}  // namespace

// Shows two forms of the target choice: a scroll area of category groups, whose visibility Refresh
// sets from ShowCategories, and the rgTableType radio group handled by the binder.
QWidget* TfrmZAZWizard::BuildTargetPage() {
  TZAZWizardControls& c = FControls;
  auto* page = new QWidget(this);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  FCategoryArea = new QScrollArea(page);
  FCategoryArea->setObjectName(QStringLiteral("sbCategory"));
  FCategoryArea->setFrameShape(QFrame::NoFrame);
  // Not widget-resizable, so LayoutCategories sizes the box and the area scrolls over it.
  FCategoryArea->setWidgetResizable(false);
  FCategoryBox = new QWidget;
  FCategoryArea->setWidget(FCategoryBox);
  // The filter lets eventFilter lay the categories out again each time the viewport is resized.
  FCategoryArea->viewport()->installEventFilter(this);
  layout->addWidget(FCategoryArea);
  // A pick in the plain list goes through TargetContext, which adds the filter names to the
  // wizard's context.
  TWidgetBinding& list = Bind(c.rgTableType, RadioGroup(page), "rgTableType",
                              [this] { WizardTableTypeClick(FControls, TargetContext()); });
  DefaultColumns(list, c.rgTableType, 2);
  layout->addWidget(list.Widget);
  return page;
}

QWidget* TfrmZAZWizard::BuildOriginPage() {
  TZAZWizardControls& c = FControls;
  auto* page = new QWidget(this);
  auto* grid = Grid(page);
  AddLabelled(grid, 0, 0, c.lblFileOrigin, "lblFileOrigin", c.cbCharacterSet, new QComboBox(page), "cbCharacterSet");
  int row = 1;
  // Each check box spans two columns from row 1 down; only cbAddTitle gets a change handler.
  for (auto [control, name] : {std::pair{&c.cbSelectedRecord, "cbSelectedRecord"}, {&c.cbAddTitle, "cbAddTitle"},
                               {&c.cbAddBlankRow, "cbAddBlankRow"}, {&c.cbBlankIfZero, "cbBlankIfZero"},
                               {&c.cbWithoutFieldMask, "cbWithoutFieldMask"}}) {
    auto* box = new QCheckBox(page);
    const bool title = control == &c.cbAddTitle;
    Bind(*control, box, name, title ? std::function<void()>([this] { WizardAddTitleClick(FControls); }) : nullptr);
    grid->addWidget(box, row++, 0, 1, 2, Qt::AlignLeft);
    // cbAddBlankRow is indented 18 pixels under the box before it.
    if (control == &c.cbAddBlankRow) box->setContentsMargins(18, 0, 0, 0);
  }
  grid->setColumnStretch(2, 1);
  grid->setRowStretch(row, 1);
  return page;
}

QWidget* TfrmZAZWizard::BuildTextPage() {
  TZAZWizardControls& c = FControls;
  auto* page = new QWidget(this);
  auto* grid = Grid(page);
  auto* text1 = new QRadioButton(page);
  auto* text2 = new QRadioButton(page);
  Bind(c.rbText1, text1, "rbText1");
  // The handler runs for both the check and the uncheck of rbText2, so it acts only when rbText2
  // ends up checked.
  Bind(c.rbText2, text2, "rbText2", [this] {
    if (FControls.rbText2.Checked) WizardFixedWidthClick(FControls);
  });
  grid->addWidget(text1, 0, 0, 1, 3);
  grid->addWidget(text2, 1, 0, 1, 3);
  auto* symbol = new QLineEdit(page);
  symbol->setMaxLength(5);
  symbol->setFixedWidth(48);
  TWidgetBinding& separator =
      Bind(c.rgSeparator, RadioGroup(page), "rgSeparator", [this] { WizardSeparatorClick(FControls); });
  DefaultColumns(separator, c.rgSeparator, 2);
  // The symbol edit is handed to the separator's binding as its Trailing widget.
  separator.Trailing = symbol;
  // Typing a symbol selects item 5 of the separator group before the separator handler runs.
  Bind(c.edSymbol, symbol, "edSymbol", [this] {
    FControls.rgSeparator.ItemIndex = 5;
    WizardSeparatorClick(FControls);
  });
  // The separator group spans rows 2 to 4 of column 0, beside the labelled qualifier and
  // record-separator fields in columns 1 and 2.
  grid->addWidget(separator.Widget, 2, 0, 3, 1);
  auto* qualifier = new QComboBox(page);
  qualifier->setEditable(true);
  qualifier->setMinimumWidth(90);
  AddLabelled(grid, 2, 1, c.lblQualifier, "lblQualifier", c.cbQualifier, qualifier, "cbQualifier");
  AddLabelled(grid, 3, 1, c.lblRecSeparator, "lblRecSeparator", c.cbRecSeparator, new QComboBox(page),
              "cbRecSeparator");
  grid->setRowStretch(5, 1);
  grid->setColumnStretch(0, 1);
  return page;
}

QWidget* TfrmZAZWizard::BuildSQLPage() {
  TZAZWizardControls& c = FControls;
  auto* page = new QWidget(this);
  auto* grid = Grid(page);
  auto* create = new QCheckBox(page);
  Bind(c.chkAddCreateTable, create, "chkAddCreateTable");
  grid->addWidget(create, 0, 0, 1, 2);
  AddLabelled(grid, 1, 0, c.lblFieldNameCharset, "lblFieldNameCharset", c.cbFieldNameCharset, new QComboBox(page),
              "cbFieldNameCharset");
  auto* group = new QGroupBox(page);
  Bind(c.gbSQL, group, "gbSQL");
  auto* inner = new QGridLayout(group);
  auto* quote = new QComboBox(group);
  quote->setEditable(true);
  auto* term = new QComboBox(group);
  term->setEditable(true);
  AddLabelled(inner, 0, 0, c.lblCommit, "lblCommit", c.edCommit, new QLineEdit(group), "edCommit");
  AddLabelled(inner, 1, 0, c.lblSQLQuote, "lblSQLQuote", c.cbSQLQuote, quote, "cbSQLQuote");
  AddLabelled(inner, 2, 0, c.lblSQLTerm, "lblSQLTerm", c.cbSQLTerm, term, "cbSQLTerm");
  grid->addWidget(group, 2, 0, 1, 2);
  auto* add = new QLineEdit(page);
  // Commit counts from 0 to 1000000000 are accepted.
  add->setValidator(new QIntValidator(0, 1000000000, add));
  add->setAlignment(Qt::AlignRight);
  add->setFixedWidth(70);
  AddLabelled(grid, 3, 0, c.lblAddCommit, "lblAddCommit", c.edAddCommit, add, "edAddCommit");
  auto* multi = new QCheckBox(page);
  Bind(c.chkMultiRowInsert, multi, "chkMultiRowInsert");
  grid->addWidget(multi, 4, 0, 1, 2);
  grid->setRowStretch(5, 1);
  grid->setColumnStretch(2, 1);
  return page;
}

QWidget* TfrmZAZWizard::BuildFormatsPage() {
  TZAZWizardControls& c = FControls;
  auto* page = new QWidget(this);
  auto* outer = Grid(page);
  auto* group = new QGroupBox(page);
  Bind(c.gbFormat, group, "gbFormat");
  auto* grid = new QGridLayout(group);
  const auto field = [&](TWizardControl& label, const char* labelName, TWizardControl& control, QWidget* widget,
                         const char* name, int row, int column) {
    AddLabelled(grid, row, column, label, labelName, control, widget, name);
  };
  // A one-character edit is 30 pixels wide and any other is 60, so small(10) gives a 60-pixel edit
  // limited to ten characters.
  const auto small = [&](int maxLength) {
    auto* edit = new QLineEdit(group);
    edit->setMaxLength(maxLength);
    edit->setFixedWidth(maxLength == 1 ? 30 : 60);
    return edit;
  };
  field(c.lblDateOrder, "lblDateOrder", c.cbDateOrder, new QComboBox(group), "cbDateOrder", 0, 0);
  field(c.lblDateDelimiter, "lblDateDelimiter", c.edDateDelimiter, small(1), "edDateDelimiter", 1, 0);
  field(c.lblTimeDelimiter, "lblTimeDelimiter", c.edTimeDelimiter, small(1), "edTimeDelimiter", 2, 0);
  auto* fourDigit = new QCheckBox(group);
  auto* leadingZeros = new QCheckBox(group);
  Bind(c.cbFourDigitYear, fourDigit, "cbFourDigitYear");
  Bind(c.cbLeadingZerosInDate, leadingZeros, "cbLeadingZerosInDate");
  grid->addWidget(fourDigit, 3, 0, 1, 2);
  grid->addWidget(leadingZeros, 4, 0, 1, 2);
  // The second block of fields starts at column 3; column 2 is kept at least 16 pixels wide as a
  // gap.
  field(c.lblDecimalSymbol, "lblDecimalSymbol", c.edDecimalSymbol, small(1), "edDecimalSymbol", 0, 3);
  field(c.lblThousandSymbol, "lblThousandSymbol", c.edThousandSymbol, small(1), "edThousandSymbol", 1, 3);
  field(c.lblCurrencyString, "lblCurrencyString", c.edCurrencyString, small(10), "edCurrencyString", 2, 3);
  auto* lblLogical = new QLabel(group);
  Bind(c.lblLogical, lblLogical, "lblLogical");
  auto* logical = new QHBoxLayout;
  auto* edTrue = small(10);
  auto* edFalse = small(10);
  Bind(c.edTrue, edTrue, "edTrue");
  Bind(c.edFalse, edFalse, "edFalse");
  logical->addWidget(edTrue);
  logical->addWidget(edFalse);
  logical->addStretch(1);
  // The logical label and the True and False edits share row 3 of the second block.
  grid->addWidget(lblLogical, 3, 3);
  grid->addLayout(logical, 3, 4);
  grid->setColumnMinimumWidth(2, 16);
  grid->setColumnStretch(5, 1);
  outer->addWidget(group, 0, 0);
  outer->setRowStretch(1, 1);
  return page;
}

QWidget* TfrmZAZWizard::BuildColumnsPage() {
  TZAZWizardControls& c = FControls;
  auto* page = new QWidget(this);
  auto* grid = Grid(page);
  // The field list is not bound through Bind; RefreshFields fills it from FieldItems, and the
  // handlers below write changes back.
  FFields = new QListWidget(page);
  FFields->setObjectName(QStringLiteral("clbFields"));
  FFields->setDragDropMode(QAbstractItemView::InternalMove);
  FFields->setDefaultDropAction(Qt::MoveAction);
  FFields->setContextMenuPolicy(Qt::CustomContextMenu);
  FFields->setMinimumWidth(150);
  connect(FFields, &QListWidget::customContextMenuRequested, this, &TfrmZAZWizard::ShowFieldsMenu);
  connect(FFields, &QListWidget::currentRowChanged, this, [this](int row) {
    // A row of -1, as when the list is cleared, is ignored.
    if (FUpdating || row < 0) return;
    FControls.clbFields.ItemIndex = row;
    WizardFieldsClick(FControls);
    Changed();
  });
  connect(FFields, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (FUpdating) return;
    // Reacts to any data change of an item, but only its check state is written back to the model.
    WizardSetChecked(FControls, FFields->row(item), item->checkState() == Qt::Checked);
    Changed();
  });
  connect(FFields->model(), &QAbstractItemModel::rowsMoved, this,
          [this](const QModelIndex&, int start, int, const QModelIndex&, int row) {
            if (FUpdating) return;
            // The moved-to row counts positions before the move, so moving down lands one place
            // higher: dragging row 1 to before row 4 puts it at 3. Only the first moved row is
            // passed on.
            WizardMoveField(FControls, start, row > start ? row - 1 : row);
            // The list has finished its own move only after this signal.
            QTimer::singleShot(0, this, [this] { Changed(); });
          });
  grid->addWidget(FFields, 0, 0, 3, 1);

  // Each property widget commits with its own tag: 1 caption, 2 and 3 title alignment and colour,
  // 5 and 6 data alignment and colour, 9 width; PickFont uses 4 and 7.
  const auto exitOn = [this](Integer tag) {
    return [this, tag] { WizardPropertyExit(FControls, tag, FWizard.FieldDisplayFormat); };
  };
  const auto colours = [](QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setIconSize(QSize(40, 14));
    // One icon-only item per ColorValues entry, so a combo index is an index into ColorValues.
    for (TColor colour : ColorValues) combo->addItem(Swatch(colour), QString());
    return combo;
  };
  const auto fontRow = [&](QGroupBox* group, QGridLayout* inner, int row, TWizardControl& label, const char* labelName,
                           TWizardControl& edit, const char* editName, TWizardControl& button, const char* buttonName,
                           bool title) {
    auto* lbl = new QLabel(group);
    auto* ed = new QLineEdit(group);
    ed->setReadOnly(true);
    auto* btn = new QPushButton(QStringLiteral("..."), group);
    // Not auto-default, so Enter in the dialog does not open the font dialog.
    btn->setAutoDefault(false);
    btn->setFixedWidth(28);
    Bind(label, lbl, labelName);
    Bind(edit, ed, editName);
    Bind(button, btn, buttonName);
    connect(btn, &QPushButton::clicked, this, [this, title] { Guarded([&] { PickFont(title); }); });
    auto* line = new QHBoxLayout;
    line->addWidget(ed, 1);
    line->addWidget(btn);
    inner->addWidget(lbl, row, 0);
    inner->addLayout(line, row, 1);
  };

  auto* title = new QGroupBox(page);
  Bind(c.gbTitle, title, "gbTitle");
  auto* ti = new QGridLayout(title);
  auto* caption = new QLineEdit(title);
  AddLabelled(ti, 0, 0, c.lblTitleCaption, "lblTitleCaption", c.edTitleCaption, caption, "edTitleCaption");
  // The caption commits only when editing finishes, not on each keystroke, then refreshes through
  // Changed.
  connect(caption, &QLineEdit::editingFinished, this, [this, f = exitOn(1)] {
    if (FUpdating) return;
    f();
    Changed();
  });
  AddLabelled(ti, 1, 0, c.lblTitleAlignment, "lblTitleAlignment", c.cbTitleAlignment, new QComboBox(title),
              "cbTitleAlignment", exitOn(2));
  AddLabelled(ti, 2, 0, c.lblTitleColor, "lblTitleColor", c.SMColorsCBTitle, colours(title), "SMColorsCBTitle",
              exitOn(3)).State.Items = nullptr;  // the colours the form made
  fontRow(title, ti, 3, c.lblTitleFont, "lblTitleFont", c.edTitleFont, "edTitleFont", c.btnTitleFont, "btnTitleFont",
          true);
  grid->addWidget(title, 0, 1);

  auto* data = new QGroupBox(page);
  Bind(c.gbData, data, "gbData");
  auto* di = new QGridLayout(data);
  AddLabelled(di, 0, 0, c.lblDataAlignment, "lblDataAlignment", c.cbDataAlignment, new QComboBox(data),
              "cbDataAlignment", exitOn(5));
  AddLabelled(di, 1, 0, c.lblDataColor, "lblDataColor", c.SMColorsCBData, colours(data), "SMColorsCBData", exitOn(6))
      .State.Items = nullptr;  // the colours the form made
  fontRow(data, di, 2, c.lblDataFont, "lblDataFont", c.edDataFont, "edDataFont", c.btnDataFont, "btnDataFont", false);
  grid->addWidget(data, 1, 1);

  auto* widthLine = new QHBoxLayout;
  auto* lblWidth = new QLabel(page);
  auto* width = new QLineEdit(page);
  width->setValidator(new QIntValidator(0, 100000, width));
  width->setFixedWidth(50);
  auto* lblWidthFix = new QLabel(page);
  Bind(c.lblWidth, lblWidth, "lblWidth");
  Bind(c.edWidth, width, "edWidth");
  Bind(c.lblWidthFix, lblWidthFix, "lblWidthFix");
  // The width commits when editing finishes, like the caption.
  connect(width, &QLineEdit::editingFinished, this, [this, f = exitOn(9)] {
    if (FUpdating) return;
    f();
    Changed();
  });
  widthLine->addWidget(lblWidth);
  widthLine->addWidget(width);
  widthLine->addWidget(lblWidthFix);
  widthLine->addStretch(1);
  grid->addLayout(widthLine, 2, 1, Qt::AlignBottom);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
  return page;
}

QWidget* TfrmZAZWizard::BuildHeaderFooterPage() {
  TZAZWizardControls& c = FControls;
  auto* page = new QWidget(this);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(4, 4, 4, 4);
  for (auto [check, checkName, memo, memoName, lines] :
       {std::tuple{&c.chkHeader, "chkHeader", &c.memoHeader, "memoHeader", &c.HeaderLines},
        std::tuple{&c.chkFooter, "chkFooter", &c.memoFooter, "memoFooter", &c.FooterLines}}) {
    auto* box = new QCheckBox(page);
    auto* edit = new QPlainTextEdit(page);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Bind(*check, box, checkName, [this] { WizardHeaderFooterClick(FControls); });
    // BindLines replaces the memo's Text accessors, so the memo shows and edits HeaderLines or
    // FooterLines and not the control's Text.
    BindLines(Bind(*memo, edit, memoName), *lines);
    layout->addWidget(box);
    layout->addWidget(edit, 1);
  }
  return page;
}

QWidget* TfrmZAZWizard::BuildPageSetupPage() {
  TZAZWizardControls& c = FControls;
  auto* page = new QWidget(this);
  auto* grid = Grid(page);
  auto* margin = new QGroupBox(page);
  Bind(c.gbMargin, margin, "gbMargin");
  auto* mi = new QGridLayout(margin);
  // Each margin edit is 60 pixels wide and right-aligned; top and bottom sit in columns 0 and 1,
  // left and right in columns 2 and 3.
  const auto edge = [&](TWizardControl& label, const char* labelName, TWizardControl& edit, const char* editName,
                        int row, int column) {
    auto* ed = new QLineEdit(margin);
    ed->setFixedWidth(60);
    ed->setAlignment(Qt::AlignRight);
    AddLabelled(mi, row, column, label, labelName, edit, ed, editName);
  };
  edge(c.lblTop, "lblTop", c.edMarginTop, "edMarginTop", 0, 0);
  edge(c.lblBottom, "lblBottom", c.edMarginBottom, "edMarginBottom", 1, 0);
  edge(c.lblLeft, "lblLeft", c.edMarginLeft, "edMarginLeft", 0, 2);
  edge(c.lblRight, "lblRight", c.edMarginRight, "edMarginRight", 1, 2);
  grid->addWidget(margin, 0, 0);

  auto* orientation = new QGroupBox(page);
  Bind(c.gbOrientation, orientation, "gbOrientation");
  auto* oi = new QGridLayout(orientation);
  auto* picture = new TPaintBox(orientation);
  picture->setObjectName(QStringLiteral("imgOrientation"));
  picture->setFixedSize(44, 44);
  picture->OnPaint = [this](QPainter& p, const QRect& r) {
    // A sheet standing or lying; a dashed one for the printer's default.
    const bool landscape = FControls.rbOrientLandscape.Checked;
    const QSize size = landscape ? QSize(38, 28) : QSize(28, 38);
    // The sheet is centred in the box: 38 by 28 when landscape and 28 by 38 otherwise.
    const QRect sheet(QPoint(r.center().x() - size.width() / 2, r.center().y() - size.height() / 2), size);
    p.setBrush(Qt::white);
    p.setPen(QPen(Qt::black, 1, FControls.rbOrientDefault.Checked ? Qt::DashLine : Qt::SolidLine));
    p.drawRect(sheet);
    p.setPen(Qt::gray);
    // Grey lines every 5 pixels, from 6 below the sheet's top until 3 above its bottom; on a
    // 38-high sheet that draws six lines.
    for (int y = sheet.top() + 6; y < sheet.bottom() - 3; y += 5) p.drawLine(sheet.left() + 4, y, sheet.right() - 4, y);
  };
  oi->addWidget(picture, 0, 0, 3, 1);
  int row = 0;
  for (auto [control, name] : {std::pair{&c.rbOrientDefault, "rbOrientDefault"},
                               {&c.rbOrientPortrait, "rbOrientPortrait"}, {&c.rbOrientLandscape, "rbOrientLandscape"}}) {
    auto* button = new QRadioButton(orientation);
    // Each orientation radio repaints the picture when it changes.
    Bind(*control, button, name, [picture] { picture->update(); });
    oi->addWidget(button, row++, 1);
  }
  grid->addWidget(orientation, 1, 0);
  auto* autofit = new QCheckBox(page);
  Bind(c.chkAutofit, autofit, "chkAutofit");
  grid->addWidget(autofit, 2, 0);
  grid->setRowStretch(3, 1);
  grid->setColumnStretch(1, 1);
  return page;
}

QWidget* TfrmZAZWizard::BuildLayoutPage() {
  TZAZWizardControls& c = FControls;
  auto* page = new QWidget(this);
  auto* grid = Grid(page);
  auto* colors = new QRadioButton(page);
  auto* dataOnly = new QRadioButton(page);
  // Both radios share one handler, so either choice runs WizardColorsFontsClick.
  Bind(c.rbColorsFonts, colors, "rbColorsFonts", [this] { WizardColorsFontsClick(FControls); });
  Bind(c.rbDataOnly, dataOnly, "rbDataOnly", [this] { WizardColorsFontsClick(FControls); });
  grid->addWidget(colors, 0, 0);
  grid->addWidget(dataOnly, 1, 0);
  TWidgetBinding& layout = Bind(c.rgLayout, RadioGroup(page), "rgLayout");
  grid->addWidget(layout.Widget, 2, 0);
  auto* styleLine = new QHBoxLayout;
  auto* lblStyle = new QLabel(page);
  auto* style = new QComboBox(page);
  lblStyle->setBuddy(style);
  Bind(c.lblStyle, lblStyle, "lblStyle");
  Bind(c.cbColorStyle, style, "cbColorStyle");
  styleLine->addWidget(lblStyle);
  styleLine->addWidget(style, 1);
  grid->addLayout(styleLine, 3, 0);
  grid->setRowStretch(4, 1);

  auto* preview = new QGroupBox(page);
  Bind(c.gbPreview, preview, "gbPreview");
  auto* pi = new QVBoxLayout(preview);
  auto* box = new TPaintBox(preview);
  box->setObjectName(QStringLiteral("pbLayout"));
  box->setFixedSize(116, 124);
  box->OnPaint = [this](QPainter& p, const QRect& r) {
    const TZAZWizardControls& m = FControls;
    p.fillRect(r, Qt::white);
    p.fillRect(10, 5, 35, 5, Qt::black);              // a caption
    p.fillRect(r.width() - 30, 120, 20, 5, Qt::gray);  // a footer
    // The plain style is the window's colour on every row.
    TRODirezaStyle style;
    style.OddColor = style.EvenColor = clWindow;
    // The preview is plain when no style is chosen, when only data is exported, or when the style
    // combo is hidden; otherwise the style with the combo's index colours the rows.
    const bool plain = m.cbColorStyle.ItemIndex < 0 || m.rbDataOnly.Checked || !m.cbColorStyle.Visible;
    if (!plain) style.SetStyle(static_cast<TSMEStyle>(m.cbColorStyle.ItemIndex));
    const QColor odd = ToQColor(style.OddColor), even = ToQColor(style.EvenColor);
    // The fixed seed gives the same bar lengths on every paint.
    QRandomGenerator random(7);  // the same picture on every paint
    if (m.rgLayout.ItemIndex == elTabularForm) {
      for (int i = 0; i < 5; ++i) p.fillRect(9, 16 + 21 * i, 99, 18, i % 2 == 0 ? odd : even);
      int y = 18;
      for (int line = 0; line < 15; ++line) {
        p.fillRect(10, y, 16, 3, Qt::black);
        p.fillRect(30, y, static_cast<int>(random.bounded(16, 66)), 3, Qt::gray);
        y += 6;
        if (line % 3 == 2) {
          p.setPen(Qt::black);
          p.setBrush(Qt::NoBrush);
          p.drawRect(8, y - 19, 100, 18);
          y += 3;
        }
      }
      return;
    }
    // The other layouts draw a grid of 16 rows by 5 columns of 20 by 6 cells from (8,18) to
    // (108,114). The black heading marks go down the first column when reversed and along the
    // first row otherwise.
    const bool reversed = m.rgLayout.ItemIndex == elReversedColumnar;
    for (int row = 0; row < 16; ++row)
      for (int col = 0; col < 5; ++col) {
        const int x = 8 + col * 20, y = 18 + row * 6;
        p.fillRect(x, y, 20, 6, row % 2 == 0 ? odd : even);
        const bool head = reversed ? col == 0 : row == 0;
        p.fillRect(x + 4, y + 3, 12, 2, head ? Qt::black : Qt::gray);
      }
    p.setPen(Qt::black);
    for (int col = 0; col <= 5; ++col) p.drawLine(8 + col * 20, 18, 8 + col * 20, 114);
    for (int row = 0; row <= 16; ++row) p.drawLine(8, 18 + row * 6, 108, 18 + row * 6);
  };
  FPreview = box;
  pi->addWidget(box, 0, Qt::AlignCenter);
  grid->addWidget(preview, 0, 1, 5, 1, Qt::AlignTop);
  grid->setColumnStretch(0, 1);
  return page;
}

QWidget* TfrmZAZWizard::BuildFileNamePage() {
  TZAZWizardControls& c = FControls;
  auto* page = new QWidget(this);
  auto* grid = Grid(page);
  auto* lblFile = new QLabel(page);
  auto* file = new QLineEdit(page);
  auto* browse = new QPushButton(QStringLiteral("..."), page);
  browse->setAutoDefault(false);
  browse->setFixedWidth(28);
  lblFile->setBuddy(file);
  Bind(c.lblFileName, lblFile, "lblFileName");
  Bind(c.edFileName, file, "edFileName", [this] { FileNameChanged(); });
  Bind(c.btnFileName, browse, "btnFileName");
  // Changed runs after the browse even when it is cancelled or throws, since Guarded contains the
  // failure.
  connect(browse, &QPushButton::clicked, this, [this] {
    Guarded([&] { BrowseFileName(); });
    Changed();
  });
  grid->addWidget(lblFile, 0, 0, 1, 3);
  grid->addWidget(file, 1, 0, 1, 2);
  grid->addWidget(browse, 1, 2);

  const auto labelled = [&](TWizardControl& label, const char* labelName, TWizardControl& control, QWidget* widget,
                            const char* name, int row) { AddLabelled(grid, row, 0, label, labelName, control, widget, name); };
  auto* tables = new TDropDownCombo(page);
  tables->setEditable(true);
  // Table names are fetched only once the list is empty and the target is ADO, using the file-name
  // text as the connection. Refresh runs whether the fetch succeeds or fails.
  tables->OnDropDown = [this] {
    TZAZWizardControls& m = FControls;
    if (!m.cbTableNames.Items.empty() || GetTableTypeIndex(m) != teADO) return;
    Guarded([&] {
      std::vector<String> names;
      GetADOTableNames(names, m.edFileName.Text, false);
      m.cbTableNames.SetItems(std::move(names));
    });
    Refresh();
  };
  labelled(c.lblTableName, "lblTableName", c.cbTableNames, tables, "cbTableNames", 2);
  // The filter lets eventFilter run TableNamesLeft when the box loses focus.
  tables->installEventFilter(this);
  FTableNames = tables;
  labelled(c.lblOOFileFilter, "lblOOFileFilter", c.cbOOFileFilter, new QComboBox(page), "cbOOFileFilter", 3);
  labelled(c.lblKeyGenerator, "lblKeyGenerator", c.edKeyGenerator, new QLineEdit(page), "edKeyGenerator", 4);
  auto* version = new QComboBox(page);
  Bind(c.cbAccessVersion, version, "cbAccessVersion");
  // The version combo has no label; it sits alone in column 1 of row 5.
  grid->addWidget(version, 5, 1, Qt::AlignLeft);

  auto* merged = new QCheckBox(page);
  Bind(c.cbMerged, merged, "cbMerged");
  grid->addWidget(merged, 6, 0, 1, 2);
  auto* perFile = new QCheckBox(page);
  auto* rows = new QLineEdit(page);
  // Rows per file range from 0 to the largest 32-bit signed integer.
  rows->setValidator(new QIntValidator(0, 2147483647, rows));
  rows->setFixedWidth(80);
  rows->setAlignment(Qt::AlignRight);
  Bind(c.cbRowsPerFile, perFile, "cbRowsPerFile");
  Bind(c.edRowsPerFile, rows, "edRowsPerFile");
  auto* perFileLine = new QHBoxLayout;
  perFileLine->addWidget(perFile);
  perFileLine->addWidget(rows);
  perFileLine->addStretch(1);
  grid->addLayout(perFileLine, 7, 0, 1, 2);
  TWidgetBinding& action = Bind(c.rbActionAfterExport, RadioGroup(page), "rbActionAfterExport");
  grid->addWidget(action.Widget, 8, 0, 1, 3);
  grid->setRowStretch(9, 1);
  grid->setColumnStretch(1, 1);
  return page;
}
