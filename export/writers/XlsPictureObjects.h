// The records that place a worksheet file's pictures on its sheet: per
// picture an OBJ record of a picture object anchored at the picture's cell
// and reaching as far as its pixels do, followed by the bitmap in an IMDATA
// record (and CONTINUE records for the rest of a large one).
#pragma once

#include <string>
#include <vector>

#include "export/writers/OfficeArtDrawingGroup.h"

// The records for `pictures`; `columnWidths` holds each column's width in
// characters (0 or missing: the default width).
std::string XlsPictureObjects(const std::vector<TXLSPicture>& pictures, const std::vector<Integer>& columnWidths);
