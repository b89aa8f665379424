// The unit names that failed assertions and internal errors report, one
// definition each for the files that share them.
#pragma once

inline constexpr char16_t BlobUnit[] = u"Blob";
inline constexpr char16_t BlobDataUnit[] = u"BlobData";
inline constexpr char16_t CompressedBlobUnit[] = u"CompressedBlob";
inline constexpr char16_t FilterExpressionUnit[] = u"FilterExpression";
inline constexpr char16_t MemDataUnit[] = u"MemData";
inline constexpr char16_t VtdCodecUnit[] = u"VtdCodec";
inline constexpr char16_t ZizODUnit[] = u"ZizOD";
