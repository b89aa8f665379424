/*
 * Sets the program's look: fonts shaped by the skin defaults, ribbon and form colours, the base
 * forms' skin hooks, a stored grid-mode setting for each grid view, and the platform's texts
 * replaced by the program's own. Fonts pass through TksFont: a QFont is converted, changed by the
 * defaults for its font group, then written back. Forms call the hooks USkinAddSpecialControl when
 * they are created and USkinAdjust on each show, and only when those hooks are set.
 * SkinUnitInitialize creates the shared skins and the grid-mode registry; until it runs, grid-mode
 * calls do nothing. SkinUnitFinalize frees them again.
 */
#include "controls/ksSkin.h"

#include "controls/ksSkinManager.h"

#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QToolTip>

#include "platform/gui/GridDataController.h"
#include "platform/gui/GridView.h"
#include "platform/gui/QtStrings.h"
#include "platform/rtl/ResourceStrings.h"

// Empty until assigned; the base forms call them only when they are set.
std::function<void(TksBaseForm*)> USkinAddSpecialControl;
std::function<void(TksBaseFormSkinned*)> USkinAdjust;
std::unique_ptr<TksRibbonSkin> ksRibbonSkin;
std::unique_ptr<TksFormSkin> ksFormSkin;

// ---------------------------------------------------------------------------
// Fonts

void ApplyFont(QFont& target, const TksFont& font) {
  target.setFamily(ToQString(font.Name));
  // A size of 0 or less keeps the target's point size.
  if (font.Size > 0) target.setPointSize(font.Size);
  target.setBold(font.Style.Bold);
  target.setItalic(font.Style.Italic);
  target.setUnderline(font.Style.Underline);
  target.setStrikeOut(font.Style.StrikeOut);
  target.setFixedPitch(font.Pitch == fpFixed);
  // Both non-antialiased qualities turn smoothing off, the three antialiased ones prefer it, and
  // any other quality leaves the choice to Qt.
  switch (font.Quality) {
    case fqNonAntialiased:
    case fqDraft:
      target.setStyleStrategy(QFont::NoAntialias);
      break;
    case fqAntialiased:
    case fqClearType:
    case fqClearTypeNatural:
      target.setStyleStrategy(QFont::PreferAntialias);
      break;
    default:
      target.setStyleStrategy(QFont::PreferDefault);
      break;
  }
}

TksFont FontFromQFont(const QFont& font) {
  TksFont result;
  result.Name = FromQString(font.family());
  // A font sized in pixels reports a point size of -1, and ApplyFont then leaves the size
  // unchanged.
  result.Size = font.pointSize();
  result.Style = {font.bold(), font.italic(), font.underline(), font.strikeOut()};
  result.Pitch = font.fixedPitch() ? fpFixed : fpDefault;
  const QFont::StyleStrategy strategy = font.styleStrategy();
  // The reverse mapping loses detail: any preferred antialiasing reads back as fqClearType, and a
  // font with neither flag keeps TksFont's default quality.
  if (strategy & QFont::NoAntialias) {
    result.Quality = fqNonAntialiased;
  } else if (strategy & QFont::PreferAntialias) {
    result.Quality = fqClearType;
  }
  return result;
}

void ConfigureFont(const TksSkinDefaults& defaults, QFont* font, TksSkinFontGroup group) {
  if (font == nullptr) return;
  // The round trip lets the defaults change only what their group asks for, and the rest comes
  // back as it was.
  TksFont skinFont = FontFromQFont(*font);
  defaults.ConfigureFont(&skinFont, group);
  ApplyFont(*font, skinFont);
}

void ConfigureControl(const TksSkinDefaults& defaults, QWidget* control, TksSkinFontGroup group) {
  if (control == nullptr) return;
  QFont font = control->font();
  ConfigureFont(defaults, &font, group);
  // setFont is needed because the changes were made to a copy of the widget's font.
  control->setFont(font);
}

void ConfigureControlFont(const TksSkinDefaults& defaults, QWidget* control, QFont* font, TksSkinFontGroup group) {
  ConfigureControl(defaults, control, group);
  ConfigureFont(defaults, font, group);
}

int FontHeightFromSize(int size) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // 96 dots per inch is used when there is no primary screen.
  const int ppi = screen != nullptr ? static_cast<int>(screen->logicalDotsPerInchY()) : 96;
  return FontHeightFromSize(size, ppi);
}

void ConfigureDefFontData(TksSkinDefaults& defaults) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const int ppi = screen != nullptr ? static_cast<int>(screen->logicalDotsPerInchY()) : 96;
  const TksDefFontData data = DefFontDataFor(defaults, ppi);
  // Calibri's metric twin stands in for it where Calibri is not installed.
  QFont::insertSubstitution(QStringLiteral("Calibri"), QStringLiteral("Carlito"));

  QFont base = QApplication::font();
  base.setFamily(ToQString(data.Name));
  // The height is negated: a height of -16 gives 16 pixels.
  base.setPixelSize(-data.Height);
  base.setFixedPitch(data.Pitch == fpFixed);
  // Each group starts from its own copy of the base, so one group's changes do not carry into the
  // next.
  QFont application = base;
  ConfigureFont(defaults, &application, sfgNormal);
  QApplication::setFont(application);
  QFont menu = base;
  ConfigureFont(defaults, &menu, sfgMenu);
  // Menus and menu bars get the font by class name.
  QApplication::setFont(menu, "QMenu");
  QApplication::setFont(menu, "QMenuBar");
  // The hint and message fonts are both of the label group.
  QFont label = base;
  ConfigureFont(defaults, &label, sfgLabel);
  // Tooltips take the font through QToolTip; message boxes take it by class name.
  QToolTip::setFont(label);
  QApplication::setFont(label, "QMessageBox");
}

// ---------------------------------------------------------------------------
// Ribbon and form skins

TColor TdxBlackRibbonSkin::GetPartColor(int, int) const { return clNone; }

TColor TksRibbonSkin::GetPartColor(int part, int state) const {
  // Parts not listed here, and the document-name and status-bar text in any state other than 0,
  // take the base skin's colour, which is clNone.
  switch (part) {
    case rfspRibbonForm:
      return 0x808080;
    case rspRibbonBackground:
    case rspRibbonBottomEdge:
      return KSCLR_MENU;
    case rspFormCaptionText:
      return 0xFFFFFF;
    case rspDocumentNameText:
      return state == 0 ? 0xFFFFFF : TdxBlackRibbonSkin::GetPartColor(part, state);
    case rspTabHeaderText:
      return 0x595453;
    case rspTabGroupText:
    case rspTabGroupHeaderText:
      return 0x5C534C;
    case rspStatusBarText:
      return state == 0 ? 0x595453 : TdxBlackRibbonSkin::GetPartColor(part, state);
    default:
      return TdxBlackRibbonSkin::GetPartColor(part, state);
  }
}

void TksRibbonSkin::DrawRibbonBottomBorder(QPainter& painter, const QRect& rect) const {
  // The rectangle without its last row is filled in one colour, then the same rectangle moved down
  // one pixel is filled in another, so the second colour shows in the row below.
  painter.fillRect(rect.adjusted(0, 0, 0, -1), ToQColor(0x808080));
  painter.fillRect(rect.translated(0, 1), ToQColor(0xDCE1EB));
}

TColor TksFormSkin::GetPartColor(int part, int state) const {
  // Only the form part differs from the ribbon skin.
  return part == rfspRibbonForm ? KSCLR_BACKMAIN : TksRibbonSkin::GetPartColor(part, state);
}

// ---------------------------------------------------------------------------
// Base forms

TksBaseForm::TksBaseForm(QWidget* owner) : QWidget(owner, owner != nullptr ? Qt::Window : Qt::WindowFlags()) {
  // A form with an owner is a separate top-level window; one without an owner is a plain widget.
  if (USkinAddSpecialControl) USkinAddSpecialControl(this);
}

TksBaseFormSkinned::TksBaseFormSkinned(QWidget* owner) : TksBaseForm(owner) {}

void TksBaseFormSkinned::showEvent(QShowEvent* event) {
  // The base handler runs first, then OnShow, then the skin hook.
  TksBaseForm::showEvent(event);
  DoShow();
}

void TksBaseFormSkinned::DoShow() {
  if (OnShow) OnShow(this);
  if (USkinAdjust) {
    // Records that the adjust hook has run on this form.
    FDefaultSkinAdjusted = true;
    USkinAdjust(this);
  }
}

// The skin manager that attaches style controllers is not part of this
// program; without it the editors keep the platform's look.
void SetDefaultStyle(QWidget* control) {
  // Without the application object (or before the skin unit) there is no
  // manager to register with.
  if (control == nullptr || ksEditStyleController == nullptr || QCoreApplication::instance() == nullptr) return;
  // Reached only after the skin unit has made the edit style controller; SkinUnitFinalize clears
  // it, and this function then returns early.
  TksSkinManager::Controller().AddStyleController(control, ksEditStyleController.get());
}

// The labels keep the look they are given.
void SetDefaultLabelStyle(QWidget*) {}

// ---------------------------------------------------------------------------
// Grid mode

String GridModeEntry(const TcxGridDBTableView* view) {
  // The entry is the window's object name and the view's name: window "Orders" with view "tvLines"
  // gives "Orders.tvLines". A view with no grid, or a grid with no parent, gives an empty entry,
  // and an empty entry is never stored.
  if (view == nullptr) return {};
  const QWidget* grid = view->parentWidget();
  const QWidget* owner = grid != nullptr ? grid->parentWidget() : nullptr;
  if (owner == nullptr) return {};
  return FromQString(owner->window()->objectName()) + u"." + view->Name();
}

bool GetGridMode(const TcxGridDBTableView* view) {
  const String entry = GridModeEntry(view);
  // Grid mode is on only when the registry exists and holds the entry.
  return GridModeRegistry != nullptr && !entry.empty() && GridModeRegistry->Contains(entry);
}

void SetGridMode(const TcxGridDBTableView* view, bool on) {
  const String entry = GridModeEntry(view);
  if (GridModeRegistry == nullptr || entry.empty()) return;
  if (on) {
    GridModeRegistry->Add(entry);
  } else {
    GridModeRegistry->Delete(entry);
  }
}

void SaveGridModeSetting(const TcxGridDBTableView* view) {
  // Only the on state is saved; a view whose grid mode is off leaves a stored entry in place.
  if (view != nullptr && view->DataController()->DataModeController().GridMode) SetGridMode(view, true);
}

// ---------------------------------------------------------------------------
// Texts

namespace {

// Pairs a platform resource id with the text that replaces it.
struct TksReplacedText {
  TcxResourceString Id;
  const char16_t* Text;
};

// The program's own texts for the platform's, in the order they replace them.
constexpr TksReplacedText ReplacedTexts[] = {
    {cxSDatePopupClear, u"Zbriši"},
    {cxSDatePopupNow, u"Zdaj"},
    {cxSDatePopupOK, u"Potrdi"},
    {cxSDatePopupToday, u"Danes"},
    {cxSDateError, u"Neveljaven datum"},
    {scxGridNewItemRowInfoText, u"Vnos novega zapisa"},
    {scxGridNoDataInfoText, u"<Ni podatkov>"},
    {scxGridGroupByBoxCaption, u"Sem povlecite stolpec za grupiranje po izbranem stolpcu."},
    // The confirmation boxes' caption, hooked between the grid's texts.
    {SMsgDlgConfirm, u"Potrdi"},
    // Its buttons, so that a Slovene question is not answered in English.
    {SMsgDlgYes, u"&Da"},
    {SMsgDlgNo, u"&Ne"},
    {scxGridDeletingFocusedConfirmationText, u"Ste prepričani, da želite izbrisati zapis?"},
    {scxGridDeletingSelectedConfirmationText, u"Ali želite izbrisati vse zapise?"},
    {cxSGridSortColumnAsc, u"Uredi naraščajoče"},
    {cxSGridSortColumnDesc, u"Uredi padajoče"},
    {cxSGridClearSorting, u"Neurejeno"},
    {cxSGridGroupByThisField, u"Grupiraj po tem stolpcu"},
    {cxSGridRemoveThisGroupItem, u"Odstrani iz grupiranja"},
    {cxSGridGroupByBox, u"Vrstica za grupiranje"},
    {cxSGridAlignmentSubMenu, u"Poravnava"},
    {cxSGridAlignLeft, u"Poravnaj levo"},
    {cxSGridAlignRight, u"Poravnaj desno"},
    {cxSGridAlignCenter, u"Poravnaj sredinsko"},
    {cxSGridRemoveColumn, u"Odstrani ta stolpec"},
    {cxSGridFieldChooser, u"Izbira stolpcev"},
    {cxSGridBestFit, u"Najboljše ujemanje"},
    {cxSGridBestFitAllColumns, u"Najboljše ujemanje (vsi stolpci)"},
    {cxSGridShowFooter, u"Noga"},
    {cxSGridShowGroupFooter, u"Noga za grupo"},
};

}  // namespace

void InitDXResourceStrings() {
  // Texts are set in array order, and the language is set after all of them.
  for (const TksReplacedText& t : ReplacedTexts) SetResourceString(t.Id, t.Text);
  SetResourceLanguage(TTextLanguage::Slovene);
}

// ---------------------------------------------------------------------------
// The unit

void SkinUnitInitialize() {
  // The registry comes first, so grid-mode calls work once initialization is done.
  GridModeRegistry = std::make_unique<TdummyObj>();
  ksRibbonSkin = std::make_unique<TksRibbonSkin>();
  ksFormSkin = std::make_unique<TksFormSkin>();
  AssignSkinPalette();
  InitRowStyles();
  InitDXResourceStrings();
  InitEditStyleController();
}

void SkinUnitFinalize() {
  // Frees the row styles and the style controllers too; after this, SetDefaultStyle registers
  // nothing.
  oddStyle.reset();
  GridModeRegistry.reset();
  ksRibbonSkin.reset();
  ksFormSkin.reset();
  evenStyle.reset();
  ksEditStyleController.reset();
  ksLabelStyleController.reset();
}
