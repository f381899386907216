/*
 * Picks and owns the layout-specific RPS writer of a note. A constant table maps each layout that
 * has a writer to a factory and to that writer's static Leitura. CriarNFSeWClass, TemEscritor and
 * LeituraDoProvedor all search it, and layouts missing from it fall back to the plain TNFSeWClass.
 * TNFSeW binds every new writer to its note before installing it, and GerarXml forwards to the
 * current writer.
 */
#include "nfse/writers/pnfs_nfse_w.h"

#include "nfse/model/pnfs_provedor.h"
#include "nfse/writers/pnfs_nfse_w_abrasf_v1.h"
#include "nfse/writers/pnfs_nfse_w_abrasf_v2.h"
#include "nfse/writers/pnfs_nfse_w_agili.h"
#include "nfse/writers/pnfs_nfse_w_assessor_publico.h"
#include "nfse/writers/pnfs_nfse_w_conam.h"
#include "nfse/writers/pnfs_nfse_w_egoverneiss.h"
#include "nfse/writers/pnfs_nfse_w_el.h"
#include "nfse/writers/pnfs_nfse_w_equiplano.h"
#include "nfse/writers/pnfs_nfse_w_governa.h"
#include "nfse/writers/pnfs_nfse_w_infisc.h"
#include "nfse/writers/pnfs_nfse_w_ipm.h"
#include "nfse/writers/pnfs_nfse_w_issdsf.h"
#include "nfse/writers/pnfs_nfse_w_lencois.h"
#include "nfse/writers/pnfs_nfse_w_smarapd.h"
#include "nfse/writers/pnfs_nfse_w_sp.h"
#include "nfse/writers/pnfs_nfse_w_webfisco.h"

namespace vorn {

namespace {

using CriadorNFSeW = std::unique_ptr<TNFSeWClass> (*)(TNFSeW*);
using LeituraNFSeW = LeituraLeiaute (*)(TnfseProvedor);

// One instantiation per writer turns each constructor into a plain function pointer of type
// CriadorNFSeW, which lets kFabrica be constexpr.
template <typename Writer>
std::unique_ptr<TNFSeWClass> Criar(TNFSeW* owner) {
  return std::make_unique<Writer>(owner);
}

// Ties a layout to the factory for its writer and to that writer's static Leitura.
struct LinhaFabrica {
  TLayOutXML layout;
  CriadorNFSeW criar;
  LeituraNFSeW leitura;
};

// Layouts absent here have no writer and get the plain base class.
constexpr LinhaFabrica kFabrica[] = {
    {TLayOutXML::loABRASFv1, &Criar<TNFSeW_ABRASFv1>, &TNFSeW_ABRASFv1::Leitura},
    {TLayOutXML::loABRASFv2, &Criar<TNFSeW_ABRASFv2>, &TNFSeW_ABRASFv2::Leitura},
    {TLayOutXML::loAgili, &Criar<TNFSeW_Agili>, &TNFSeW_Agili::Leitura},
    {TLayOutXML::loAssessorPublico, &Criar<TNFSeW_AssesorPublico>, &TNFSeW_AssesorPublico::Leitura},
    {TLayOutXML::loEquiplano, &Criar<TNFSeW_Equiplano>, &TNFSeW_Equiplano::Leitura},
    {TLayOutXML::loEGoverneISS, &Criar<TNFSeW_EGoverneISS>, &TNFSeW_EGoverneISS::Leitura},
    {TLayOutXML::loInfisc, &Criar<TNFSeW_Infisc>, &TNFSeW_Infisc::Leitura},
    {TLayOutXML::loISSDSF, &Criar<TNFSeW_ISSDSF>, &TNFSeW_ISSDSF::Leitura},
    {TLayOutXML::loSP, &Criar<TNFSeW_SP>, &TNFSeW_SP::Leitura},
    {TLayOutXML::loEL, &Criar<TNFSeW_EL>, &TNFSeW_EL::Leitura},
    {TLayOutXML::loGoverna, &Criar<TNFSeW_Governa>, &TNFSeW_Governa::Leitura},
    {TLayOutXML::loCONAM, &Criar<TNFSeW_CONAM>, &TNFSeW_CONAM::Leitura},
    {TLayOutXML::loSMARAPD, &Criar<TNFSeW_SMARAPD>, &TNFSeW_SMARAPD::Leitura},
    {TLayOutXML::loIPM, &Criar<TNFSeW_IPM>, &TNFSeW_IPM::Leitura},
    {TLayOutXML::loWebFisco, &Criar<TNFSeW_WebFisco>, &TNFSeW_WebFisco::Leitura},
    {TLayOutXML::loLencois, &Criar<TNFSeW_Lencois>, &TNFSeW_Lencois::Leitura},
};

// The row of `layout`; null where it has no writer.
const LinhaFabrica* LinhaDoLeiaute(TLayOutXML layout) {
  // Linear scan; each layout appears in at most one row.
  for (const LinhaFabrica& linha : kFabrica) {
    if (linha.layout == layout) return &linha;
  }
  return nullptr;
}

}  // namespace

// Never returns null: loNone and any layout outside the table get the base class.
std::unique_ptr<TNFSeWClass> CriarNFSeWClass(TLayOutXML layout, TNFSeW* owner) {
  if (const LinhaFabrica* linha = LinhaDoLeiaute(layout)) return linha->criar(owner);
  return std::make_unique<TNFSeWClass>(owner);
}

bool TemEscritor(TLayOutXML layout) { return LinhaDoLeiaute(layout) != nullptr; }

// Resolves the provider's layout first, then lets that layout's Leitura answer for the provider
// itself, since one layout can read differently per provider.
LeituraLeiaute LeituraDoProvedor(TnfseProvedor provedor) {
  if (const LinhaFabrica* linha = LinhaDoLeiaute(LayoutPorProvedor(provedor)))
    return linha->leitura(provedor);
  // No writer: nothing can be sent. With no provider yet, what every
  // layout reads, as the builder has always filled it.
  LeituraLeiaute l;
  l.nome = "ABRASF";
  // escritor is true only when no provider has been chosen.
  l.escritor = provedor == TnfseProvedor::proNenhum;
  return l;
}

// Clear installs the base writer, so writer_ is set from construction on.
TNFSeW::TNFSeW(TNFSe* nfse) : nfse_(nfse) { Clear(); }

TNFSeW::~TNFSeW() = default;

void TNFSeW::SetLayOutXML(TLayOutXML layout) {
  if (layout == layout_) return;
  // The new writer is built and bound to the note before it replaces the old one, which the move
  // destroys; layout_ changes last.
  auto novo = CriarNFSeWClass(layout, this);
  novo->NFSe = nfse_;
  writer_ = std::move(novo);
  layout_ = layout;
}

// Unlike SetLayOutXML, always builds a fresh base writer, dropping whatever was set on the
// previous one.
void TNFSeW::Clear() {
  auto novo = std::make_unique<TNFSeWClass>(this);
  novo->NFSe = nfse_;
  writer_ = std::move(novo);
  layout_ = TLayOutXML::loNone;
}

// Forwards to whichever writer is current, the base one after Clear.
bool TNFSeW::GerarXml() { return writer_->GerarXml(); }

}  // namespace vorn
