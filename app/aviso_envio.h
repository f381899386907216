#ifndef VORN_APP_AVISO_ENVIO_H_
#define VORN_APP_AVISO_ENVIO_H_

#include <string>
#include <string_view>

namespace vorn {

class TNotasFiscais;

// What an operation that changes state at the municipality sent, for the
// failure's text to say what may already be done there: an office that
// takes it for a refusal tries again and issues the RPS twice.
struct EnvioEmDuvida {
  enum class Tipo { kLote, kGeracao, kCancelamento, kSubstituicao };
  Tipo tipo = Tipo::kLote;
  // The lot and its RPS (kLote), the RPS (kGeracao, kSubstituicao's new
  // one), or the invoice cancelled or replaced.
  std::string lote, rps, nota;
  // What not to do before checking ("soltar o disparo de novo").
  std::string antes_de;
};

// The failure `erro` of such an operation, told with what it leaves done or
// in doubt, from the notes the operation worked on: a note the municipality
// authorised says so (its keys stand); a lot it processed with errors
// (situation "3") is refused for certain; a lot that came back with a protocol
// says it was received and its RPS may already be an invoice; a failure that
// may have reached the municipality (`incerto`) says what may have. Any
// other failure is `erro` as it is.
std::string FalhaDoEnvio(const std::string& erro, const TNotasFiscais& notas,
                         const EnvioEmDuvida& envio, bool incerto);

}  // namespace vorn

#endif  // VORN_APP_AVISO_ENVIO_H_
