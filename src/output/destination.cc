/*
 * Supplies the defaults destinations share and remembers a RunEnded page end, which decides
 * between close and abandon.
 */
#include "output/destination.h"


namespace willasm {

void placeGivenMargins(CaseData& c) { setMargins(c, c.docParams[2], c.docParams[3]); }

void Destination::placeMargins(CaseData& c) const { placeGivenMargins(c); }

DocumentChoice Destination::documentsFor(int16) const { return {{0, 1, 2, 3}, false}; }

Answer Destination::endPage(PageEndKind kind) {
  // Set ahead of pageEnded, so handBack closes the output even when that call answers Return.
  if (kind == PageEndKind::RunEnded) complete_ = true;
  return pageEnded(kind);
}

void Destination::handBack() {
  if (complete_)
    close();
  else
    abandon();
}

}  // namespace willasm
