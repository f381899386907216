#include "nfse/writers/pnfs_nfse_w.h"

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

template <typename Writer>
std::unique_ptr<TNFSeWClass> Criar(TNFSeW* owner) {
  return std::make_unique<Writer>(owner);
}

struct LinhaFabrica {
  TLayOutXML layout;
  CriadorNFSeW criar;
};

// Layouts absent here have no writer and get the plain base class.
constexpr LinhaFabrica kFabrica[] = {
    {TLayOutXML::loABRASFv1, &Criar<TNFSeW_ABRASFv1>},
    {TLayOutXML::loABRASFv2, &Criar<TNFSeW_ABRASFv2>},
    {TLayOutXML::loAgili, &Criar<TNFSeW_Agili>},
    {TLayOutXML::loAssessorPublico, &Criar<TNFSeW_AssesorPublico>},
    {TLayOutXML::loEquiplano, &Criar<TNFSeW_Equiplano>},
    {TLayOutXML::loEGoverneISS, &Criar<TNFSeW_EGoverneISS>},
    {TLayOutXML::loInfisc, &Criar<TNFSeW_Infisc>},
    {TLayOutXML::loISSDSF, &Criar<TNFSeW_ISSDSF>},
    {TLayOutXML::loSP, &Criar<TNFSeW_SP>},
    {TLayOutXML::loEL, &Criar<TNFSeW_EL>},
    {TLayOutXML::loGoverna, &Criar<TNFSeW_Governa>},
    {TLayOutXML::loCONAM, &Criar<TNFSeW_CONAM>},
    {TLayOutXML::loSMARAPD, &Criar<TNFSeW_SMARAPD>},
    {TLayOutXML::loIPM, &Criar<TNFSeW_IPM>},
    {TLayOutXML::loWebFisco, &Criar<TNFSeW_WebFisco>},
    {TLayOutXML::loLencois, &Criar<TNFSeW_Lencois>},
};

}  // namespace

std::unique_ptr<TNFSeWClass> CriarNFSeWClass(TLayOutXML layout, TNFSeW* owner) {
  for (const LinhaFabrica& linha : kFabrica) {
    if (linha.layout == layout) return linha.criar(owner);
  }
  return std::make_unique<TNFSeWClass>(owner);
}

bool TemEscritor(TLayOutXML layout) {
  for (const LinhaFabrica& linha : kFabrica) {
    if (linha.layout == layout) return true;
  }
  return false;
}

TNFSeW::TNFSeW(TNFSe* nfse) : nfse_(nfse) { Clear(); }

TNFSeW::~TNFSeW() = default;

void TNFSeW::SetLayOutXML(TLayOutXML layout) {
  if (layout == layout_) return;
  auto novo = CriarNFSeWClass(layout, this);
  novo->NFSe = nfse_;
  writer_ = std::move(novo);
  layout_ = layout;
}

void TNFSeW::Clear() {
  auto novo = std::make_unique<TNFSeWClass>(this);
  novo->NFSe = nfse_;
  writer_ = std::move(novo);
  layout_ = TLayOutXML::loNone;
}

bool TNFSeW::GerarXml() { return writer_->GerarXml(); }

}  // namespace vorn
