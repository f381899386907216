// The loader of the municipality list (Cidades.ini) and of the provider
// definition files.

#include <string>
#include <vector>

#include "nfse/model/pnfs_provedor.h"
#include "nfse/services/vorn_nfse_configuracoes.h"
#include "platform/base/files.h"
#include "platform/base/ini_file.h"
#include "platform/base/text.h"

namespace vorn {

namespace {

constexpr const char* kMsgArquivoNaoEncontrado = "Arquivo de Parâmetro não encontrado: ";

// The file of that name in the folder, its letter case ignored (definition
// files come from Windows installations); the exact name when none is there.
std::string LocalizarArquivo(const std::string& pasta, const std::string& nome) {
  // ListFiles is given the exact name, and an entry equal to it wins over other spellings, so with
  // both "cidades.ini" and "Cidades.ini" present the second is taken. When nothing is found the
  // plain name is returned, so the FileExists check that follows fails and its message shows the
  // path that was expected.
  std::vector<std::string> achados = ListFiles(pasta, nome);
  for (const std::string& a : achados)
    if (a == nome) return pasta + a;
  return pasta + (achados.empty() ? nome : achados.front());
}

// "Texto1", "Texto2" ... joined, up to the first missing, empty or "FIM".
std::string LerTextoMultiLinha(const TMemIniFile& ini, const std::string& secao) {
  // The lines are joined with no separator. Numbering must be contiguous: with Texto1, Texto2 and
  // Texto4 present, reading stops after Texto2. An empty or absent Texto1 yields an empty string.
  std::string texto;
  for (int i = 1;; ++i) {
    std::string linha = ini.ReadString(secao, "Texto" + std::to_string(i), "");
    if (linha.empty() || linha == "FIM") break;
    texto += linha;
  }
  return texto;
}

// Per-operation defaults for one envelope. secao names the section in the provider file, and campo
// selects which TConfigEnvelope field receives the result. The four tag texts are used when that
// section lacks the matching key.
struct PadraoEnvelope {
  const char* secao;
  TParamEnvelope TConfigEnvelope::*campo;
  const char* TagGrupo;
  const char* TagElemento;
  const char* DocElemento;
  const char* InfElemento;
};

// SetConfigMunicipio reads the rows in this order, and the Teste row is read from the file only
// for some providers. A new operation needs both a row here and its field in TConfigEnvelope.
constexpr PadraoEnvelope kEnvelopes[] = {
    {"Recepcionar", &TConfigEnvelope::Recepcionar, "EnviarLoteRpsEnvio", "LoteRps", "", ""},
    {"Teste", &TConfigEnvelope::Teste, "EnviarLoteRpsEnvio", "LoteRps", "", ""},
    {"ConsSit", &TConfigEnvelope::ConsSit, "ConsultarSituacaoLoteRpsEnvio", "",
     "ConsultarSituacaoLoteRpsEnvio", ""},
    {"ConsLote", &TConfigEnvelope::ConsLote, "ConsultarLoteRpsEnvio", "", "", ""},
    {"ConsNFSeRps", &TConfigEnvelope::ConsNFSeRps, "ConsultarNfseRpsEnvio", "", "", ""},
    {"ConsNFSe", &TConfigEnvelope::ConsNFSe, "ConsultarNfseEnvio", "", "", ""},
    {"Cancelar", &TConfigEnvelope::Cancelar, "CancelarNfseEnvio", "", "Pedido", ""},
    {"Gerar", &TConfigEnvelope::Gerar, "GerarNfseEnvio", "Rps", "", ""},
    {"RecSincrono", &TConfigEnvelope::RecSincrono, "EnviarLoteRpsSincronoEnvio", "LoteRps", "", ""},
    {"Substituir", &TConfigEnvelope::Substituir, "SubstituirNfseEnvio", "", "Pedido",
     "InfPedidoCancelamento"},
    {"AbrirSessao", &TConfigEnvelope::AbrirSessao, "", "", "", ""},
    {"FecharSessao", &TConfigEnvelope::FecharSessao, "", "", "", ""},
};

// An operation section; ini null reads as an absent section.
TParamEnvelope LerEnvelope(const TMemIniFile* ini, const PadraoEnvelope& p, const TConfigXML& xml) {
  // With ini null every field takes its default: an empty envelope, both encoding flags false,
  // CabecalhoStr and DadosStr from the [XML] values in xml, and the tags from the table row. So
  // xml must already be filled when this is called.
  TParamEnvelope e;
  auto texto = [&](const char* chave, const char* padrao) {
    return ini ? ini->ReadString(p.secao, chave, padrao) : std::string(padrao);
  };
  auto logico = [&](const char* chave, bool padrao) {
    return ini ? ini->ReadBool(p.secao, chave, padrao) : padrao;
  };
  e.Envelope = ini ? LerTextoMultiLinha(*ini, p.secao) : "";
  e.IncluiEncodingCab = logico("IncluiEncodingCab", false);
  e.IncluiEncodingDados = logico("IncluiEncodingDados", false);
  e.CabecalhoStr = logico("CabecalhoStr", xml.CabecalhoStr);
  e.DadosStr = logico("DadosStr", xml.DadosStr);
  e.TagGrupo = texto("TagGrupo", p.TagGrupo);
  e.TagElemento = texto("TagElemento", p.TagElemento);
  e.DocElemento = texto("DocElemento", p.DocElemento);
  e.InfElemento = texto("InfElemento", p.InfElemento);
  return e;
}

// One table serves both environments: LerURLs is given a pointer to either hom or pro and writes
// only through that one.
struct ChaveURL {
  const char* chave;
  std::string TConfigURL::*hom;
  std::string TConfigURL::*pro;
};

// The first row must stay the reception address, because LerURLs uses the first row's final value
// as the default for every later key.
constexpr ChaveURL kURLs[] = {
    {"RecepcaoLoteRPS", &TConfigURL::HomRecepcaoLoteRPS, &TConfigURL::ProRecepcaoLoteRPS},
    {"ConsultaSitLoteRPS", &TConfigURL::HomConsultaSitLoteRPS, &TConfigURL::ProConsultaSitLoteRPS},
    {"ConsultaLoteRPS", &TConfigURL::HomConsultaLoteRPS, &TConfigURL::ProConsultaLoteRPS},
    {"ConsultaNFSeRPS", &TConfigURL::HomConsultaNFSeRPS, &TConfigURL::ProConsultaNFSeRPS},
    {"ConsultaNFSe", &TConfigURL::HomConsultaNFSe, &TConfigURL::ProConsultaNFSe},
    {"CancelaNFSe", &TConfigURL::HomCancelaNFSe, &TConfigURL::ProCancelaNFSe},
    {"GerarNFSe", &TConfigURL::HomGerarNFSe, &TConfigURL::ProGerarNFSe},
    {"RecepcaoSincrono", &TConfigURL::HomRecepcaoSincrono, &TConfigURL::ProRecepcaoSincrono},
    {"SubstituiNFSe", &TConfigURL::HomSubstituiNFSe, &TConfigURL::ProSubstituiNFSe},
    {"AbrirSessao", &TConfigURL::HomAbrirSessao, &TConfigURL::ProAbrirSessao},
    {"FecharSessao", &TConfigURL::HomFecharSessao, &TConfigURL::ProFecharSessao},
};

// One of [URL_H] / [URL_P]: per municipality when its reception key for the
// code has a value, else the common keys; missing addresses take the
// reception address.
void LerURLs(const TMemIniFile& ini, const char* secao, const std::string& codigo,
             std::string TConfigURL::*ChaveURL::*membro, const char* marcador,
             const std::string& nomeURL, TConfigURL& urls) {
  // Only the reception key decides the suffix. For example, with code 3550308 and
  // RecepcaoLoteRPS_3550308 set, every key is read as "<chave>_3550308". A municipality with only
  // ConsultaNFSe_3550308 and no reception key gets the common keys.
  const std::string sufixo =
      ini.ReadString(secao, std::string("RecepcaoLoteRPS_") + codigo, "").empty() ? ""
                                                                                  : "_" + codigo;
  std::string recepcao;
  for (const ChaveURL& k : kURLs) {
    // For the first row the default is empty. For later rows it is the reception address, with its
    // marker already replaced.
    std::string valor = ini.ReadString(secao, k.chave + sufixo, recepcao);
    valor = ReplaceAll(valor, marcador, nomeURL);
    // k.*membro picks the Hom or Pro member, and urls.* writes it. The other environment's fields
    // are left untouched, so the two calls together fill both halves.
    urls.*(k.*membro) = valor;
    // The first row is recognised by its address, so this depends on kURLs[0] being the reception
    // entry.
    if (&k == &kURLs[0]) recepcao = valor;
  }
}

struct ChaveSoapAction {
  const char* chave;
  std::string TConfigSoapAction::*campo;
};

// A missing key reads as "*" in SetConfigMunicipio. The Teste entry is skipped when the
// per-municipality form is used.
constexpr ChaveSoapAction kSoapActions[] = {
    {"Teste", &TConfigSoapAction::Teste},
    {"Recepcionar", &TConfigSoapAction::Recepcionar},
    {"ConsSit", &TConfigSoapAction::ConsSit},
    {"ConsLote", &TConfigSoapAction::ConsLote},
    {"ConsNFSeRps", &TConfigSoapAction::ConsNFSeRps},
    {"ConsNFSe", &TConfigSoapAction::ConsNFSe},
    {"Cancelar", &TConfigSoapAction::Cancelar},
    {"Gerar", &TConfigSoapAction::Gerar},
    {"RecSincrono", &TConfigSoapAction::RecSincrono},
    {"Substituir", &TConfigSoapAction::Substituir},
    {"AbrirSessao", &TConfigSoapAction::AbrirSessao},
    {"FecharSessao", &TConfigSoapAction::FecharSessao},
};

struct ChaveLogica {
  const char* chave;
  bool TConfigAssinar::*campo;
};

// Every flag defaults to false when the [Assinar] section lacks its key.
constexpr ChaveLogica kAssinar[] = {
    {"RPS", &TConfigAssinar::RPS},
    {"Lote", &TConfigAssinar::Lote},
    {"URI", &TConfigAssinar::URI},
    {"ConsSit", &TConfigAssinar::ConsSit},
    {"ConsLote", &TConfigAssinar::ConsLote},
    {"ConsNFSeRps", &TConfigAssinar::ConsNFSeRps},
    {"ConsNFSe", &TConfigAssinar::ConsNFSe},
    {"Cancelar", &TConfigAssinar::Cancelar},
    {"RpsGerar", &TConfigAssinar::RpsGerar},
    {"LoteGerar", &TConfigAssinar::LoteGerar},
    {"Substituir", &TConfigAssinar::Substituir},
    {"AbrirSessao", &TConfigAssinar::AbrirSessao},
    {"FecharSessao", &TConfigAssinar::FecharSessao},
};

struct ChaveSchema {
  const char* chave;
  std::string TConfigSchemas::*campo;
};

constexpr ChaveSchema kSchemas[] = {
    {"DefTipos", &TConfigSchemas::DefTipos},
    {"Cabecalho", &TConfigSchemas::Cabecalho},
    {"ServicoTeste", &TConfigSchemas::ServicoTeste},
    {"ServicoEnviar", &TConfigSchemas::ServicoEnviar},
    {"ServicoConSit", &TConfigSchemas::ServicoConSit},
    {"ServicoConLot", &TConfigSchemas::ServicoConLot},
    {"ServicoConRps", &TConfigSchemas::ServicoConRps},
    {"ServicoConNfse", &TConfigSchemas::ServicoConNfse},
    {"ServicoCancelar", &TConfigSchemas::ServicoCancelar},
    {"ServicoGerar", &TConfigSchemas::ServicoGerar},
    {"ServicoEnviarSincrono", &TConfigSchemas::ServicoEnviarSincrono},
    {"ServicoSubstituir", &TConfigSchemas::ServicoSubstituir},
    {"ServicoAbrirSessao", &TConfigSchemas::ServicoAbrirSessao},
    {"ServicoFecharSessao", &TConfigSchemas::ServicoFecharSessao},
};

struct ChaveGrupo {
  const char* chave;
  std::string TConfigGrupoMsgRet::*campo;
};

// The file key is "ConsNFSeRPS" as written here, while the field is ConsNFSeRps; a file that uses
// the field's spelling is read only if TMemIniFile ignores key case.
constexpr ChaveGrupo kGruposMsgRet[] = {
    {"GrupoMsg", &TConfigGrupoMsgRet::GrupoMsg},
    {"Recepcionar", &TConfigGrupoMsgRet::Recepcionar},
    {"ConsSit", &TConfigGrupoMsgRet::ConsSit},
    {"ConsLote", &TConfigGrupoMsgRet::ConsLote},
    {"ConsNFSeRPS", &TConfigGrupoMsgRet::ConsNFSeRps},
    {"ConsNFSe", &TConfigGrupoMsgRet::ConsNFSe},
    {"Cancelar", &TConfigGrupoMsgRet::Cancelar},
    {"Gerar", &TConfigGrupoMsgRet::Gerar},
    {"RecSincrono", &TConfigGrupoMsgRet::RecSincrono},
    {"Substituir", &TConfigGrupoMsgRet::Substituir},
    {"AbrirSessao", &TConfigGrupoMsgRet::AbrirSessao},
    {"FecharSessao", &TConfigGrupoMsgRet::FecharSessao},
};

// A link key; "*******" sends it to the municipality's own key.
std::string LerLink(const TMemIniFile& ini, const std::string& chave, const std::string& codigo) {
  // Only one level of redirection is followed. For example, Producao=******* with code 3550308
  // reads Producao_3550308, and an absent municipality key yields an empty link.
  std::string link = ini.ReadString("LinkNFSe", chave, "");
  if (link == "*******") link = ini.ReadString("LinkNFSe", chave + "_" + codigo, "");
  return link;
}

}  // namespace

// Reads the [<code>] section of Cidades.ini, then the provider file it names, into the F-fields
// and FConfig* records. The list's F-fields are assigned before the checks in steps 4 and 5, so
// after a throw they describe the new code while the FConfig* records keep what was loaded before.
void TGeralConfNFSe::SetConfigMunicipio() {
  // 1-2. The municipality list.
  if (FPathIniCidades.empty()) FPathIniCidades = IncludeTrailingSlash(ProgramFolder());
  const std::string pastaCidades = IncludeTrailingSlash(FPathIniCidades);
  const std::string arqCidades = LocalizarArquivo(pastaCidades, "Cidades.ini");
  // The throw comes before anything is read, so nothing has changed yet.
  if (!FileExists(arqCidades)) throw EConfiguracaoMunicipio(kMsgArquivoNaoEncontrado + arqCidades);

  // 3. The municipality's section, each value stored as read.
  const std::string codigo = std::to_string(FCodigoMunicipio);
  std::string cidadeVersaoDados, cidadeVersaoAtrib;
  {
    // The block scope releases the list before the provider file is opened.
    TMemIniFile cidades(arqCidades);
    FxProvedor = cidades.ReadString(codigo, "Provedor", "");
    bool ok = false;
    FProvedor =
        FxProvedor == "ISSFortaleza" ? TnfseProvedor::proGINFES : TextoParaProvedor(ok, FxProvedor);
    FxMunicipio = cidades.ReadString(codigo, "Nome", "");
    FxUF = cidades.ReadString(codigo, "UF", "");
    FxNomeURL_H = cidades.ReadString(codigo, "NomeURL_H", "");
    FxNomeURL_P = cidades.ReadString(codigo, "NomeURL_P", "");
    FxLinkURL_H = cidades.ReadString(codigo, "LinkURL_H", "");
    FxLinkURL_P = cidades.ReadString(codigo, "LinkURL_P", "");
    FBanco_P = cidades.ReadString(codigo, "Banco_P", "");
    // Unlike the other keys, the homologation bank has a non-empty default.
    FBanco_H = cidades.ReadString(codigo, "Banco_H", "BANCO_DEMONSTRACAO");
    // These belong to the definition records: they take effect with them.
    cidadeVersaoDados = cidades.ReadString(codigo, "VersaoDados", "");
    cidadeVersaoAtrib = cidades.ReadString(codigo, "VersaoAtrib", "");
  }

  // 4.
  if (FProvedor == TnfseProvedor::proNenhum)
    throw EConfiguracaoMunicipio("Código do Municipio [" + codigo + "] não Encontrado.");

  // 5. The provider's file. Its name comes from an accepted provider name
  // only, so the list's text never forms a path of its own.
  const std::string pastaProvedor =
      IncludeTrailingSlash(FPathIniProvedor.empty() ? ProgramFolder() : FPathIniProvedor);
  // The file is named by the text, not the enum, so "ISSFortaleza" looks for ISSFortaleza.ini even
  // though FProvedor is GINFES.
  const std::string arqProvedor = LocalizarArquivo(pastaProvedor, FxProvedor + ".ini");
  if (!FileExists(arqProvedor)) {
    // The previous provider's addresses and envelopes must not pass for the
    // new provider's.
    FProvedor = TnfseProvedor::proNenhum;
    throw EConfiguracaoMunicipio(kMsgArquivoNaoEncontrado + arqProvedor);
  }

  // 6. Read whole into fresh records, committed at the end.
  TMemIniFile ini(arqProvedor);
  // Only these locals are filled while reading, so a throw raised inside the reads leaves the
  // FConfig* records as they were.
  TConfigGeral geral;
  TConfigRemover remover;
  TConfigNameSpace nameSpace;
  TConfigAssinar assinar;
  TConfigXML xml;
  TConfigSchemas schemas;
  TConfigSoapAction soapAction;
  TConfigURL urls;
  TConfigEnvelope envelope;
  TConfigGrupoMsgRet grupoMsgRet;

  // Only these [Geral] texts are trimmed; the other sections' values are kept as read, except
  // [XML] NameSpace.
  geral.VersaoSoap = Trim(ini.ReadString("Geral", "VersaoSoap", ""));
  geral.Prefixo2 = Trim(ini.ReadString("Geral", "Prefixo2", ""));
  geral.Prefixo3 = Trim(ini.ReadString("Geral", "Prefixo3", ""));
  geral.Prefixo4 = Trim(ini.ReadString("Geral", "Prefixo4", ""));
  geral.Identificador = Trim(ini.ReadString("Geral", "Identificador", ""));
  geral.QuebradeLinha = Trim(ini.ReadString("Geral", "QuebradeLinha", ""));
  // Any value other than "ENTER" is used literally as the line break.
  if (geral.QuebradeLinha == "ENTER") geral.QuebradeLinha = "\r\n";
  // The file key is "UseCertificado", not the field's name.
  geral.UseCertificateHTTP = ini.ReadBool("Geral", "UseCertificado", false);

  remover.QuebradeLinhaRetorno = ini.ReadBool("Remover", "QuebradeLinhaRetorno", false);
  remover.EComercial = ini.ReadBool("Remover", "EComercial", false);
  remover.Tabulacao = ini.ReadBool("Remover", "Tabulacao", false);
  remover.TagQuebradeLinhaUnica = ini.ReadBool("Remover", "TagQuebradeLinhaUnica", false);

  nameSpace.Producao =
      ReplaceAll(ini.ReadString("NameSpace", "Producao", ""), "%NomeURL_P%", FxNomeURL_P);
  nameSpace.Homologacao =
      ReplaceAll(ini.ReadString("NameSpace", "Homologacao", ""), "%NomeURL_H%", FxNomeURL_H);

  for (const ChaveLogica& k : kAssinar) assinar.*k.campo = ini.ReadBool("Assinar", k.chave, false);

  xml.Layout = ini.ReadString("XML", "Layout", "ABRASF");
  // A non-empty value from Cidades.ini overrides the provider file's value.
  xml.VersaoDados =
      !cidadeVersaoDados.empty() ? cidadeVersaoDados : ini.ReadString("XML", "VersaoDados", "");
  xml.VersaoAtrib =
      !cidadeVersaoAtrib.empty() ? cidadeVersaoAtrib : ini.ReadString("XML", "VersaoAtrib", "");
  xml.VersaoXML = ini.ReadString("XML", "VersaoXML", "");
  xml.NameSpace = Trim(ini.ReadString("XML", "NameSpace", ""));
  // These two values are the defaults that LerEnvelope gives every envelope's CabecalhoStr and
  // DadosStr, so they must be read before the envelope loop.
  xml.CabecalhoStr = ini.ReadBool("XML", "Cabecalho", false);
  xml.DadosStr = ini.ReadBool("XML", "Dados", false);
  // Only the exact VersaoXML "1.00" gives ABRASFv1. "2.02" or an empty value gives ABRASFv2, and
  // layouts other than "ABRASF" are kept as written.
  if (xml.Layout == "ABRASF") xml.Layout = xml.VersaoXML == "1.00" ? "ABRASFv1" : "ABRASFv2";

  // Validation is on unless the file turns it off.
  schemas.Validar = ini.ReadBool("Schemas", "Validar", true);
  for (const ChaveSchema& k : kSchemas) schemas.*k.campo = ini.ReadString("Schemas", k.chave, "");

  // The test send's action exists only in the common form; otherwise it
  // stays empty.
  if (!ini.ReadString("SoapAction", "Recepcionar_" + codigo, "").empty()) {
    for (const ChaveSoapAction& k : kSoapActions)
      if (k.campo != &TConfigSoapAction::Teste)
        soapAction.*k.campo = ini.ReadString("SoapAction", k.chave + ("_" + codigo), "*");
  } else {
    for (const ChaveSoapAction& k : kSoapActions)
      soapAction.*k.campo = ini.ReadString("SoapAction", k.chave, "*");
  }

  // Homologation first, then production; each call fills only its own half of urls.
  LerURLs(ini, "URL_H", codigo, &ChaveURL::hom, "%NomeURL_H%", FxNomeURL_H, urls);
  LerURLs(ini, "URL_P", codigo, &ChaveURL::pro, "%NomeURL_P%", FxNomeURL_P, urls);

  envelope.CabecalhoMsg = LerTextoMultiLinha(ini, "CabecalhoMsg");
  // The other providers' Teste envelope takes the defaults from LerEnvelope with a null ini, even
  // if the file has a [Teste] section.
  const bool leTeste = FProvedor == TnfseProvedor::proSP || FProvedor == TnfseProvedor::proNotaBlu;
  for (const PadraoEnvelope& p : kEnvelopes) {
    const bool le = p.campo != &TConfigEnvelope::Teste || leTeste;
    envelope.*p.campo = LerEnvelope(le ? &ini : nullptr, p, xml);
  }

  geral.RetornoNFSe = LerTextoMultiLinha(ini, "RetornoNFSe");
  geral.ProLinkNFSe = ReplaceAll(LerLink(ini, "Producao", codigo), "%NomeURL_P%", FxNomeURL_P);
  geral.HomLinkNFSe = ReplaceAll(LerLink(ini, "Homologacao", codigo), "%NomeURL_H%", FxNomeURL_H);
  geral.DadosSenha = LerTextoMultiLinha(ini, "DadosSenha");

  for (const ChaveGrupo& k : kGruposMsgRet)
    grupoMsgRet.*k.campo = ini.ReadString("GrupoMsgRet", k.chave, "");

  // Commit: the records are replaced only after every read has succeeded.
  FConfigGeral = std::move(geral);
  FConfigRemover = remover;
  FConfigNameSpace = std::move(nameSpace);
  FConfigAssinar = assinar;
  FConfigXML = std::move(xml);
  FConfigSchemas = std::move(schemas);
  FConfigSoapAction = std::move(soapAction);
  FConfigURL = std::move(urls);
  FConfigEnvelope = std::move(envelope);
  FConfigGrupoMsgRet = std::move(grupoMsgRet);
}

}  // namespace vorn
