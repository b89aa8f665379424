// The grid's cell delegate: an in-place editor fitting the field's type
// (text, numbers, dates and times; booleans toggle as a check box) or the
// popup edit a column's properties make, and the cell-drawing hook before
// each data cell is painted.
#pragma once

#include <QStyledItemDelegate>

#include "platform/gui/PopupEdit.h"
#include "platform/rtl/Types.h"

class TcxGridDBTableView;

// A date or time format of the format settings ("dd/mm/yyyy hh:nn") as the
// Qt date editors write it ("dd.MM.yyyy HH:mm" with "." as date separator).
QString QtDateTimeFormat(const String& format);

class TcxGridCellDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  explicit TcxGridCellDelegate(TcxGridDBTableView* view);

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
  // A key into any part of an open editor brings its cell into view first.
  bool eventFilter(QObject* watched, QEvent* event) override;

 protected:
  // A column with properties shows their text for the stored value.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

 private:
  TcxCustomEditProperties* ColumnProperties(int column) const;
  // The editor fitting the cell's field or column, before it is watched.
  QWidget* CreateCellEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const;
  // A popup edit ended its cell's editing by a key.
  void InPlaceExit(TPopupEdit* editor, TcxInPlaceExit exit);
  // The cell as the drawing hook colours it, without the current-cell frame.
  void PaintCell(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

  TcxGridDBTableView* FView;
};
