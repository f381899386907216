/*
 * Holds the configuration tree of a document component, made of five branches owned by
 * TConfiguracoes. Setters of values the owner's facade also uses store the value and forward it
 * through Owner(); with no owner they only store it. TConfiguracoes is built in two steps: the
 * constructor runs first, then CriarRamos calls the virtual factories. Each Assign copies branch
 * by branch, going through the setters wherever forwarding or normalising matters.
 */
#include "framework/vorn_dfe_configuracoes.h"

#include <charconv>
#include <cstdio>
#include <utility>

#include "framework/vorn_dfe_exception.h"
#include "platform/base/files.h"
#include "platform/base/scramble.h"

namespace vorn {

// SiglasUFDFe and CodigosUFDFe are paired by index, and SetUF relies on the two tables staying in
// step.
const char* const SiglasUFDFe[27] = {"AC", "AL", "AP", "AM", "BA", "CE", "DF", "ES", "GO",
                                     "MA", "MT", "MS", "MG", "PA", "PB", "PR", "PE", "PI",
                                     "RJ", "RN", "RS", "RO", "RR", "SC", "SP", "SE", "TO"};
const int CodigosUFDFe[27] = {12, 27, 16, 13, 29, 23, 53, 32, 52, 21, 51, 50, 31, 15,
                              25, 41, 26, 22, 33, 24, 43, 11, 14, 42, 35, 28, 17};

namespace {

// Accepts the text only if all of it parses as a number. "12" gives 12, while "1a" and "" give 0.
int32_t CodigoDoTexto(const std::string& texto) {
  int32_t v = 0;
  auto [p, ec] = std::from_chars(texto.data(), texto.data() + texto.size(), v);
  return (ec == std::errc() && p == texto.data() + texto.size()) ? v : 0;
}

// Time of day as "hhnnsszzz": the key of the password scrambled in memory.
Bytes ChaveDaHora() {
  // At 14:05:09.042 the key is "140509042", always nine digits because of the zero padding.
  int h = 0, n = 0, s = 0, z = 0;
  Now().DecodeTime(h, n, s, z);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d%02d%02d%03d", h, n, s, z);
  return buf;
}

}  // namespace

// --- TOrdenacaoPath ---------------------------------------------------------

std::string TOrdenacaoPathItem::GetDisplayName() const {
  switch (FItem) {
    case TTagOrdenacaoPath::opNenhum:
      return "(nenhum)";
    case TTagOrdenacaoPath::opCNPJ:
      return "CNPJ";
    case TTagOrdenacaoPath::opModelo:
      return "Modelo";
    case TTagOrdenacaoPath::opData:
      return "Data";
    case TTagOrdenacaoPath::opLiteral:
      return "Literal";
  }
  // Reached only for a value outside the enumerators.
  return {};
}

TOrdenacaoPathItem& TOrdenacaoPath::Add() {
  FItems.push_back(std::make_unique<TOrdenacaoPathItem>());
  return *FItems.back();
}

// Forwards to the const overload so that the bounds check exists in one place.
TOrdenacaoPathItem& TOrdenacaoPath::Items(int Index) {
  return const_cast<TOrdenacaoPathItem&>(std::as_const(*this).Items(Index));
}

const TOrdenacaoPathItem& TOrdenacaoPath::Items(int Index) const {
  if (Index < 0 || Index >= Count())
    throw EVornDFeException("Índice fora dos limites: " + std::to_string(Index));
  return *FItems[static_cast<size_t>(Index)];
}

void TOrdenacaoPath::Delete(int Index) {
  // The check throws before erase is given an invalid iterator.
  Items(Index);  // checks the index
  FItems.erase(FItems.begin() + Index);
}

void TDownloadConf::Assign(const TDownloadConf& Source) {
  FPathDownload = Source.FPathDownload;
  FSepararPorNome = Source.FSepararPorNome;
}

// --- TGeralConf ---------------------------------------------------------------

TGeralConf::TGeralConf(TConfiguracoes& AConfiguracoes) : fpConfiguracoes(&AConfiguracoes) {}

void TGeralConf::SetSSLLib(TSSLLib v) {
  struct Preset {
    TSSLLib lib;
    TSSLCryptLib cry;
    TSSLHttpLib http;
    TSSLXmlSignLib xs;
  };
  static constexpr Preset kPresets[] = {
      {TSSLLib::libNone, TSSLCryptLib::cryNone, TSSLHttpLib::httpNone, TSSLXmlSignLib::xsNone},
      {TSSLLib::libOpenSSL, TSSLCryptLib::cryOpenSSL, TSSLHttpLib::httpOpenSSL,
       TSSLXmlSignLib::xsXmlSec},
      {TSSLLib::libCapicom, TSSLCryptLib::cryCapicom, TSSLHttpLib::httpWinINet,
       TSSLXmlSignLib::xsMsXmlCapicom},
      {TSSLLib::libCapicomSoap, TSSLCryptLib::cryCapicom, TSSLHttpLib::httpIndy,
       TSSLXmlSignLib::xsMsXmlCapicom},
      {TSSLLib::libWinCrypt, TSSLCryptLib::cryWinCrypt, TSSLHttpLib::httpWinHttp,
       TSSLXmlSignLib::xsLibXml2},
  };
  // With recalculation off, setting one library at a time does not turn FSSLLib into libCustom
  // midway, as would happen after the crypto library changed while HTTP still held the old one.
  // The flag is restored on both paths.
  FCalcSSLLib = false;
  try {
    for (const auto& p : kPresets) {
      // libCustom has no preset, so it changes none of the three libraries and only sets FSSLLib
      // below.
      if (p.lib != v) continue;
      SetSSLCryptLib(p.cry);
      SetSSLHttpLib(p.http);
      SetSSLXmlSignLib(p.xs);
    }
  } catch (...) {
    FCalcSSLLib = true;
    throw;
  }
  FCalcSSLLib = true;
  // FSSLLib is assigned only after all three setters succeeded.
  FSSLLib = v;
}

// The facade may refuse a library: forwarding first keeps the old choice.
void TGeralConf::SetSSLCryptLib(TSSLCryptLib v) {
  if (auto* o = fpConfiguracoes->Owner()) o->SSLSetCryptLib(v);
  FSSLCryptLib = v;
  // Recalculation happens after the field is stored, so SSLLib always reflects the current three
  // libraries.
  RecalcularSSLLib();
}

void TGeralConf::SetSSLHttpLib(TSSLHttpLib v) {
  if (auto* o = fpConfiguracoes->Owner()) o->SSLSetHttpLib(v);
  FSSLHttpLib = v;
  RecalcularSSLLib();
}

void TGeralConf::SetSSLXmlSignLib(TSSLXmlSignLib v) {
  if (auto* o = fpConfiguracoes->Owner()) o->SSLSetXmlSignLib(v);
  FSSLXmlSignLib = v;
  RecalcularSSLLib();
}

void TGeralConf::RecalcularSSLLib() {
  if (!FCalcSSLLib) return;
  using C = TSSLCryptLib;
  using H = TSSLHttpLib;
  using X = TSSLXmlSignLib;
  const auto is = [&](C c, H h, X x) {
    return FSSLCryptLib == c && FSSLHttpLib == h && FSSLXmlSignLib == x;
  };
  // Only these five exact combinations name a preset. For example, cryOpenSSL with httpWinHttp and
  // xsXmlSec gives libCustom.
  if (is(C::cryOpenSSL, H::httpOpenSSL, X::xsXmlSec))
    FSSLLib = TSSLLib::libOpenSSL;
  else if (is(C::cryNone, H::httpNone, X::xsNone))
    FSSLLib = TSSLLib::libNone;
  else if (is(C::cryCapicom, H::httpWinINet, X::xsMsXmlCapicom))
    FSSLLib = TSSLLib::libCapicom;
  else if (is(C::cryCapicom, H::httpIndy, X::xsMsXmlCapicom))
    FSSLLib = TSSLLib::libCapicomSoap;
  else if (is(C::cryWinCrypt, H::httpWinHttp, X::xsLibXml2))
    FSSLLib = TSSLLib::libWinCrypt;
  else
    FSSLLib = TSSLLib::libCustom;
}

int32_t TGeralConf::FormaEmissaoCodigo() const {
  // The code comes from the emission form's text form; text that is not purely numeric yields 0.
  return CodigoDoTexto(TipoEmissaoParaTexto(FFormaEmissao));
}

std::string TGeralConf::FormatoAlerta() const {
  // Text without any of these placeholders, such as "erro", falls back to kFormatoAlertaPadrao.
  for (const char* marca : {"%TAGNIVEL%", "%TAG%", "%ID%", "%MSG%", "%DESCRICAO%"})
    if (FFormatoAlerta.find(marca) != std::string::npos) return FFormatoAlerta;
  return kFormatoAlertaPadrao;
}

void TGeralConf::Assign(const TGeralConf& De) {
  // The preset goes first and the three single libraries follow, so a libCustom source still
  // copies its exact libraries and the recalculation ends on the source's value.
  SetSSLLib(De.SSLLib());
  SetSSLCryptLib(De.SSLCryptLib());
  SetSSLHttpLib(De.SSLHttpLib());
  SetSSLXmlSignLib(De.SSLXmlSignLib());
  FFormaEmissao = De.FFormaEmissao;
  FSalvar = De.FSalvar;
  FExibirErroSchema = De.FExibirErroSchema;
  // Copies the effective format, so a source without placeholders passes on the default.
  FFormatoAlerta = De.FormatoAlerta();
  FRetirarAcentos = De.FRetirarAcentos;
  FRetirarEspacos = De.FRetirarEspacos;
  FValidarDigest = De.FValidarDigest;
}

// --- TWebServicesConf ---------------------------------------------------------

TWebServicesConf::TWebServicesConf(TConfiguracoes& AConfiguracoes)
    : fpConfiguracoes(&AConfiguracoes) {}

void TWebServicesConf::SetUF(const std::string& v) {
  // The match is exact and case-sensitive: "sp" or an unknown abbreviation leaves both UF and
  // UFCodigo unchanged.
  for (size_t i = 0; i < std::size(SiglasUFDFe); ++i) {
    if (v == SiglasUFDFe[i]) {
      FUF = v;
      FUFCodigo = CodigosUFDFe[i];
      return;
    }
  }
}

int32_t TWebServicesConf::AmbienteCodigo() const {
  return CodigoDoTexto(TipoAmbienteParaTexto(FAmbiente));
}

void TWebServicesConf::SetProxyHost(const std::string& v) {
  // Equal values return early, so the facade is not called again for an unchanged setting.
  if (v == FProxyHost) return;
  FProxyHost = v;
  if (auto* o = fpConfiguracoes->Owner()) o->SSLSetProxyHost(v);
}

void TWebServicesConf::SetProxyPort(const std::string& v) {
  if (v == FProxyPort) return;
  FProxyPort = v;
  if (auto* o = fpConfiguracoes->Owner()) o->SSLSetProxyPort(v);
}

void TWebServicesConf::SetProxyUser(const std::string& v) {
  if (v == FProxyUser) return;
  FProxyUser = v;
  if (auto* o = fpConfiguracoes->Owner()) o->SSLSetProxyUser(v);
}

void TWebServicesConf::SetProxyPass(const std::string& v) {
  if (v == FProxyPass) return;
  FProxyPass = v;
  if (auto* o = fpConfiguracoes->Owner()) o->SSLSetProxyPass(v);
}

// Zero or a negative count becomes 5.
void TWebServicesConf::SetTentativas(int32_t v) { FTentativas = v > 0 ? v : 5; }

void TWebServicesConf::SetIntervaloTentativas(uint32_t v) {
  // Anything up to 1000 ms becomes 1000. For example, 500 gives 1000 and 2500 stays 2500.
  FIntervaloTentativas = v > 1000 ? v : 1000;
}

void TWebServicesConf::SetTimeOut(int32_t v) {
  if (v == FTimeOut) return;
  FTimeOut = v;
  if (auto* o = fpConfiguracoes->Owner()) o->SSLSetTimeOut(v);
}

void TWebServicesConf::SetTimeOutPorThread(bool v) {
  if (v == FTimeOutPorThread) return;
  FTimeOutPorThread = v;
  if (auto* o = fpConfiguracoes->Owner()) o->SSLSetTimeOutPorThread(v);
}

void TWebServicesConf::SetSSLType(TSSLType v) {
  if (v == FSSLType) return;
  FSSLType = v;
  if (auto* o = fpConfiguracoes->Owner()) o->SSLSetSSLType(v);
}

void TWebServicesConf::Assign(const TWebServicesConf& De) {
  FResourceName = De.FResourceName;
  FVisualizar = De.FVisualizar;
  SetUF(De.FUF);
  FAmbiente = De.FAmbiente;
  // Values the facade also uses go through their setters so they are forwarded. The rest are
  // copied directly.
  SetProxyHost(De.FProxyHost);
  SetProxyPort(De.FProxyPort);
  SetProxyUser(De.FProxyUser);
  SetProxyPass(De.FProxyPass);
  FAguardarConsultaRet = De.FAguardarConsultaRet;
  SetTentativas(De.FTentativas);
  SetIntervaloTentativas(De.FIntervaloTentativas);
  FAjustaAguardaConsultaRet = De.FAjustaAguardaConsultaRet;
  FSalvar = De.FSalvar;
  FQuebradeLinha = De.FQuebradeLinha;
  SetSSLType(De.FSSLType);
  SetTimeOut(De.FTimeOut);
  SetTimeOutPorThread(De.FTimeOutPorThread);
  FParams = De.FParams;
  FTimeZoneConf.Assign(&De.FTimeZoneConf);
}

// --- TCertificadosConf --------------------------------------------------------

TCertificadosConf::TCertificadosConf(TConfiguracoes& AConfiguracoes)
    : fpConfiguracoes(&AConfiguracoes) {}

void TCertificadosConf::SetArquivoPFX(const std::string& v) {
  if (v == FArquivoPFX) return;
  FArquivoPFX = v;
  if (auto* o = fpConfiguracoes->Owner()) o->SSLSetArquivoPFX(v);
}

void TCertificadosConf::SetArquivoCA(const std::string& v) {
  if (v == FArquivoCA) return;
  FArquivoCA = v;
  if (auto* o = fpConfiguracoes->Owner()) o->SSLSetArquivoCA(v);
}

void TCertificadosConf::SetDadosPFX(const Bytes& v) {
  if (v == FDadosPFX) return;
  FDadosPFX = v;
  if (auto* o = fpConfiguracoes->Owner()) o->SSLSetDadosPFX(v);
}

void TCertificadosConf::SetNumeroSerie(const std::string& v) {
  // The early return fires only when v is already in its normal form. "ab 12" is stored as "AB12".
  if (v == FNumeroSerie) return;
  std::string sem_brancos;
  for (char c : v)
    if (c != ' ') sem_brancos += c;
  FNumeroSerie = Trim(UpperCase(sem_brancos));
  if (auto* o = fpConfiguracoes->Owner()) o->SSLSetNumeroSerie(FNumeroSerie);
}

// The getter and SetSenha both call EmbaralharComChave with FK. Reading back the plain password
// relies on that call undoing itself under the same key.
Bytes TCertificadosConf::Senha() const { return EmbaralharComChave(FSenha, FK); }

void TCertificadosConf::SetSenha(const Bytes& v) {
  // An empty FK means no password has been set yet. Otherwise an equal password keeps its current
  // key and skips forwarding.
  if (!FK.empty() && EmbaralharComChave(v, FK) == FSenha) return;
  FK = ChaveDaHora();
  FSenha = EmbaralharComChave(v, FK);
  // The facade receives the plain password, not the scrambled one.
  if (auto* o = fpConfiguracoes->Owner()) o->SSLSetSenha(v);
}

void TCertificadosConf::Assign(const TCertificadosConf& De) {
  SetDadosPFX(De.FDadosPFX);
  // The source's plain password is scrambled again here, under a key of its own.
  SetSenha(De.Senha());
  SetNumeroSerie(De.FNumeroSerie);
  SetArquivoPFX(De.FArquivoPFX);
  SetArquivoCA(De.FArquivoCA);
}

// --- TArquivosConf --------------------------------------------------------------

TArquivosConf::TArquivosConf(TConfiguracoes& AConfiguracoes) : fpConfiguracoes(&AConfiguracoes) {}

void TArquivosConf::SetSepararPorMes(bool v) {
  FSepararPorMes = v;
  // Keeps the rule that splitting by day implies splitting by month.
  if (!v) FSepararPorDia = false;
}

void TArquivosConf::SetSepararPorDia(bool v) {
  FSepararPorDia = v;
  if (v) FSepararPorMes = true;
}

void TArquivosConf::Assign(const TArquivosConf& De) {
  // Uses the source's getters so its default folders are filled before being copied.
  FPathSalvar = De.PathSalvar();
  FPathSchemas = De.PathSchemas();
  FIniServicos = De.IniServicos();
  FSalvar = De.FSalvar;
  FAdicionarLiteral = De.FAdicionarLiteral;
  FSepararPorCNPJ = De.FSepararPorCNPJ;
  FSepararPorModelo = De.FSepararPorModelo;
  // Month is set before day so the day setter has the final say on the month flag.
  SetSepararPorMes(De.FSepararPorMes);
  SetSepararPorDia(De.FSepararPorDia);
  FDownloadDFe.Assign(De.FDownloadDFe);
  FOrdenacaoPath.Clear();
  // Rebuilt from fresh items, so the two trees share no objects.
  for (int i = 0; i < De.FOrdenacaoPath.Count(); ++i)
    FOrdenacaoPath.Add().SetItem(De.FOrdenacaoPath.Items(i).Item());
}

// --- TRespTecConf -------------------------------------------------------------

TRespTecConf::TRespTecConf(TConfiguracoes& AConfiguracoes) : fpConfiguracoes(&AConfiguracoes) {}

void TRespTecConf::Assign(const TRespTecConf& De) {
  SetIdCSRT(De.FIdCSRT);
  SetCSRT(De.FCSRT);
}

// --- TConfiguracoes -------------------------------------------------------------

TConfiguracoes::TConfiguracoes(TConfiguracoesOwner* AOwner) : FOwner(AOwner) {
  const std::string programa = ProgramFileName();
  // With no program name known, ArquivoChave stays empty.
  if (!programa.empty()) FArquivoChave = ChangeFileExt(programa, ".chave");
}

TConfiguracoes::~TConfiguracoes() {
  // Destroys the branches in a fixed order while FOwner and the other members are still in place.
  FPGeral.reset();
  FPWebServices.reset();
  FPCertificados.reset();
  FPArquivos.reset();
  FPRespTec.reset();
}

// Runs after the constructor, from Construir, so that a derived configuration's factory overrides
// are the ones called.
void TConfiguracoes::CriarRamos() {
  FPGeral = CriarGeralConf();
  FPWebServices = CriarWebServicesConf();
  FPCertificados = CriarCertificadosConf();
  FPArquivos = CriarArquivosConf();
  FPRespTec = CriarRespTecConf();
}

std::unique_ptr<TGeralConf> TConfiguracoes::CriarGeralConf() {
  return std::make_unique<TGeralConf>(*this);
}
std::unique_ptr<TWebServicesConf> TConfiguracoes::CriarWebServicesConf() {
  return std::make_unique<TWebServicesConf>(*this);
}
std::unique_ptr<TCertificadosConf> TConfiguracoes::CriarCertificadosConf() {
  return std::make_unique<TCertificadosConf>(*this);
}
std::unique_ptr<TArquivosConf> TConfiguracoes::CriarArquivosConf() {
  return std::make_unique<TArquivosConf>(*this);
}
std::unique_ptr<TRespTecConf> TConfiguracoes::CriarRespTecConf() {
  return std::make_unique<TRespTecConf>(*this);
}

void TConfiguracoes::Assign(const TConfiguracoes& De) {
  // Both trees must already have their branches, which Criar or Construir provides.
  FPGeral->Assign(*De.FPGeral);
  FPWebServices->Assign(*De.FPWebServices);
  FPCertificados->Assign(*De.FPCertificados);
  FPArquivos->Assign(*De.FPArquivos);
  FPRespTec->Assign(*De.FPRespTec);
}

void TConfiguracoes::Log(const std::string& Msg) const {
  bool tratado = false;
  // With no owner nothing is logged. The tratado flag is passed in but not read afterwards.
  if (FOwner) FOwner->FazerLog(Msg, tratado);
}

}  // namespace vorn
