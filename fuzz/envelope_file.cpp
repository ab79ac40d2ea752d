// Envelope layouts: an ".ENV" file of any bytes read, every line taken
// apart into its entries and put together again, shown, and written back.
#include "envelopes/envelope.h"
#include "fuzz/fuzz_target.h"

using namespace kalvost;

KALVOST_FUZZ_TARGET("envelope_file") {
  const std::string path = fuzz::ScratchFile("F.ENV", std::string_view(reinterpret_cast<const char*>(data), size));
  fuzz::Fresh();
  envelopes.envelopeName = path;
  fuzz::Guarded([&] {
    if (ReadEnvelope() != 0) return;
    for (int j = 1; j <= kEnvelopeLines; ++j) {
      ParseEnvelopeLine(j);
      BuildEnvelopeLine(j);
    }
    ShowEnvelope();
    envelopes.envelopeName = fuzz::ScratchPath("OUT.ENV");
    WriteEnvelope();
  });
}
