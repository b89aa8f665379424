// A grid printed as its print preview prints it, into a PDF file on A4.
#pragma once

#include <QPageSize>
#include <QPrinter>
#include <string>

#include "platform/gui/GridPrinting.h"

inline void PrintGridToPdf(TcxGrid* grid, const std::string& path) {
  TdxGridReportLink link;
  link.SetComponent(grid);
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(path));
  printer.setPageSize(QPageSize(QPageSize::A4));
  link.Print(printer);
}
