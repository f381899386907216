#ifndef VORN_TESTS_REPORT_DANFSE_FIXTURE_H_
#define VORN_TESTS_REPORT_DANFSE_FIXTURE_H_

#include <functional>
#include <memory>
#include <string>

#include "nfse/model/pnfs_nfse.h"
#include "nfse/services/vorn_nfse.h"
#include "nfse/services/vorn_nfse_notas_fiscais.h"
#include "platform/dataset/client_dataset.h"
#include "report/vorn_nfse_danfse_fr.h"

namespace vorn::teste {

// A fresh, empty folder of the calling test's own, ending in "/".
std::string PastaNova(const std::string& nome);
std::string Shell(const std::string& comando);
// The text pdftotext reads from the PDF (layout kept).
std::string TextoPdf(const std::string& pdf);
int PaginasPdf(const std::string& pdf);
// A PNG picture of one colour, small unless told.
std::string Png(int largura = 16, int altura = 8);
// The default template, copied beside the test program.
std::string ModeloPadrao();

// One invoice with every part the report prints: provider with a logo file,
// a taker with CPF, three service lines, a two-line description, a carrier.
void PreencherNota(TNFSe& n, const std::string& numero = "42");

// A note with every text the report prints at the longest its table field
// holds: names, addresses, municipality names, the description, the
// service lines and the other information.
void PreencherNotaLonga(TNFSe& n);

// A note as an ABRASF answer gives it: codes without names (no municipality
// names, no items, no carrier), the competence as "2026-03" and the rate as
// the layout holds it (`aliquota`).
void PreencherNotaSoCodigos(TNFSe& n, Currency aliquota);

// A component with its notes and an invoice report linked to both, writing
// PDFs below `pasta`.
struct Montagem {
  explicit Montagem(const std::string& pasta);
  ~Montagem();
  std::unique_ptr<TVornNFSe> componente;
  std::unique_ptr<TNotasFiscais> notas;
  std::unique_ptr<TVornNFSeDANFSeFR> relatorio;
};

// The message of the component's error `f` raises, or "(nada)".
std::string Mensagem(const std::function<void()>& f);
// How many regular files lie in `pasta` and below it.
size_t Arquivos(const std::string& pasta);

// A cell as text: strings as they stand, Currency by its raw value,
// integers in decimal, empty cells empty.
std::string Celula(const ClientDataset& t, size_t linha, const std::string& campo);

}  // namespace vorn::teste

#endif  // VORN_TESTS_REPORT_DANFSE_FIXTURE_H_
