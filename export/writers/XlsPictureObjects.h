// The records that place an XLS sheet's pictures on it, each anchored at
// its picture's cell and reaching as far as its pixels do.
//
// A worksheet file draws each picture as an OBJ record of a picture object
// followed by the bitmap in an IMDATA record (and CONTINUE records for the
// rest of a large one). A workbook keeps the bitmaps in its globals'
// drawing group (OfficeArtDrawingGroup.h); its sheet holds the drawing of
// shapes that show them: a drawing record per shape, each followed by the
// OBJ record of a picture object.
#pragma once

#include <string>
#include <vector>

#include "export/writers/OfficeArtDrawingGroup.h"

// `columnWidths` holds each column's width in characters (0 or missing: the
// default width).
std::string XlsPictureObjects(const std::vector<TXLSPicture>& pictures, const std::vector<Integer>& columnWidths);
// The sheet's drawing of a workbook whose drawing group stores `pictures`
// in this order.
std::string XlsWorkbookPictureDrawing(const std::vector<TXLSPicture>& pictures, const std::vector<Integer>& columnWidths);
