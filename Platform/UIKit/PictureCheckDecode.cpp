// The picture check's second half, for pictures about to be stored: a
// picture counts when it decodes whole. The structure alone judges wrongly
// both ways: a PNG whose data fails its checksum or whose compressed rows
// are cut short is sound chunk by chunk and shows nothing, and a JPEG that
// lacks only its end marker decodes to every pixel.

#include <cstddef>
#include <cstdio>
#include <string>

// After the C headers it needs, which it does not include itself.
#include <jpeglib.h>
#include <jerror.h>
#include <setjmp.h>

#include "Platform/UIKit/Image.h"

namespace ui {

namespace {

struct WholeJpegErrors {
  jpeg_error_mgr mgr;
  jmp_buf jump;
  bool corrupt = false;     // the data of a scan is damaged or cut short
  bool endMissing = false;  // the data ran out before the end-of-image marker
};

void wholeJpegErrorExit(j_common_ptr cinfo) { longjmp(reinterpret_cast<WholeJpegErrors*>(cinfo->err)->jump, 1); }

void wholeJpegMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;  // traces
  auto* err = reinterpret_cast<WholeJpegErrors*>(cinfo->err);
  switch (err->mgr.msg_code) {
    case JWRN_JPEG_EOF: err->endMissing = true; break;
    // The decoder fills what it could not read with grey and goes on.
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION: err->corrupt = true; break;
    default: break;
  }
}

// Every coefficient of every component has had its last refinement: a
// progressive picture cut between two scans decodes to all its rows, only
// blurred.
bool progressionComplete(const jpeg_decompress_struct& cinfo) {
  if (!cinfo.progressive_mode || !cinfo.coef_bits) return true;
  for (int c = 0; c < cinfo.num_components; ++c)
    for (int k = 0; k < DCTSIZE2; ++k)
      if (cinfo.coef_bits[c][k] != 0) return false;
  return true;
}

// Decodes bytes at an eighth of their size into one row that is written
// over and over: every code is read, little is kept.
bool jpegDecodesWhole(std::string_view bytes) {
  jpeg_decompress_struct cinfo;
  WholeJpegErrors err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = wholeJpegErrorExit;
  err.mgr.emit_message = wholeJpegMessage;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  cinfo.scale_num = 1;
  cinfo.scale_denom = 8;
  cinfo.dct_method = JDCT_IFAST;
  cinfo.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&cinfo);
  // From the decoder's own pool, which goes with it on every way out.
  JSAMPARRAY rows = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                               cinfo.output_width * static_cast<JDIMENSION>(cinfo.output_components), 1);
  while (!err.corrupt && cinfo.output_scanline < cinfo.output_height)
    if (jpeg_read_scanlines(&cinfo, rows, 1) != 1) err.corrupt = true;
  // A progressive picture's scans were all read before its first row.
  const bool complete = !err.endMissing || progressionComplete(cinfo);
  if (!err.corrupt) jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return !err.corrupt && complete;
}

}  // namespace

PictureCheck Image::checkPictureDecodes(std::string_view bytes) {
  PictureCheck check = checkPicture(bytes);
  if (!check) return check;
  // Other formats go through the decoder that shows them, asked for a small
  // result: what it cannot decode whole it does not return.
  const bool whole = check.format == ImageFormat::Jpeg
                         ? jpegDecodesWhole(bytes)
                         : Image::imageWithData(std::string(bytes), DecodeOptions{64, 64, 1}) != nullptr;
  if (!whole) check.refusal = std::string("undecodable ") + formatName(check.format);
  return check;
}

}  // namespace ui
