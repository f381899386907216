#ifndef VORN_TESTS_NFSE_READERS_FUZZ_ALVO_FUZZ_H_
#define VORN_TESTS_NFSE_READERS_FUZZ_ALVO_FUZZ_H_

#include <string>
#include <string_view>

namespace vorn {

// One fuzz input through the answer clean-up, the XML reader, the NFS-e
// reader and the answer readers. The first two bytes choose the provider and the variant; the rest
// is the text. Errors in the system's own words (vorn::Exception) are the
// expected outcome of bad input; anything else escaping is a defect.
// `pasta_cidades` is the folder of the "Cidades.ini" used by the provider
// search.
void ExecutarEntradaFuzz(std::string_view dados, const std::string& pasta_cidades);

}  // namespace vorn

#endif  // VORN_TESTS_NFSE_READERS_FUZZ_ALVO_FUZZ_H_
