#include "app/principal.h"

#include <charconv>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/certificado_recusado.h"
#include "app/disparo_em_maos.h"
#include "app/enumerar.h"
#include "app/fuso_municipio.h"
#include "app/monta_nfse.h"
#include "app/pastas_programa.h"
#include "app/permissoes_abertas.h"
#include "app/resultado_disparo.h"
#include "app/verificacao_inicio.h"
#include "framework/pcn_conversao.h"
#include "framework/vorn_dfe_configuracoes.h"
#include "framework/vorn_dfe_ssl.h"
#include "framework/vorn_dfe_ssl_classes.h"
#include "nfse/model/pnfs_provedor.h"
#include "nfse/services/vorn_nfse.h"
#include "nfse/services/vorn_nfse_configuracoes.h"
#include "nfse/services/vorn_nfse_notas_fiscais.h"
#include "nfse/services/vorn_nfse_web_service.h"
#include "nfse/services/vorn_nfse_web_services.h"
#include "nfse/writers/pnfs_nfse_w.h"
#include "platform/base/enum_ordinal.h"
#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/http/arquivo_ca.h"
#include "platform/mail/vorn_mail.h"
#include "platform/openssl/parada_aberturas.h"

namespace vorn {

namespace {

// What the program always runs with, before and beside the settings.
struct ValoresFixos {
  TSSLLib ssl_lib = TSSLLib::libWinCrypt;
  TSSLCryptLib crypt_lib = TSSLCryptLib::cryWinCrypt;
  TSSLHttpLib http_lib = TSSLHttpLib::httpWinHttp;
  TSSLXmlSignLib xml_sign_lib = TSSLXmlSignLib::xsLibXml2;
  const char* formato_alerta = "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.";
  int32_t codigo_municipio = 0;
  bool consulta_lote_apos_envio = true;
  const char* uf = "SP";
  uint32_t aguardar_consulta_ret = 2000;
  int32_t tentativas = 10;
  uint32_t intervalo_tentativas = 3000;
  bool salvar_ws = true;
  bool verificar_validade = false;
  const char* quebra_de_linha = "|";
  const char* mail_host = "127.0.0.1";
  int mail_port = 25;
  bool mail_ssl = false;
  bool mail_tls = false;
};
constexpr ValoresFixos kFixos{};

// The two offices whose municipality and schema folder are fixed.
struct CidadeFixa {
  const char* cidade;  // CIDADE upper-cased
  const char* entrada;
  const char* codigo;
  const char* schemas;  // below the program's folder
};
constexpr CidadeFixa kCidadesFixas[] = {
    {"MIRASSOL", "Mirassol/3530300/SP", "3530300", "Pronim"},
    {"CURITIBA", "Curitiba/4106902/PR", "4106902", "ISSCuritiba"},
};

int ChaveDoMes(TDateTime data) {
  int ano = 0, mes = 0, dia = 0;
  data.DecodeDate(ano, mes, dia);
  return ano * 12 + mes;
}

int32_t InteiroOuZero(const std::string& texto) {
  int32_t v = 0;
  const auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), v);
  return erro == std::errc() && fim == texto.data() + texto.size() ? v : 0;
}

template <class E, class Setter>
void DefinirBiblioteca(int indice, Setter definir) {
  // An index outside the enumeration keeps the component's value.
  if (auto v = EnumFromOrdinal<E>(indice)) definir(*v);
}

// The four library lists, in this order: a preset first, then each library.
void DefinirBibliotecas(TGeralConf& g, const CamposConfiguracao& c) {
  DefinirBiblioteca<TSSLLib>(c.cbSSLLib, [&](TSSLLib v) { g.SetSSLLib(v); });
  DefinirBiblioteca<TSSLCryptLib>(c.cbCryptLib, [&](TSSLCryptLib v) { g.SetSSLCryptLib(v); });
  DefinirBiblioteca<TSSLHttpLib>(c.cbHttpLib, [&](TSSLHttpLib v) { g.SetSSLHttpLib(v); });
  DefinirBiblioteca<TSSLXmlSignLib>(c.cbXmlSignLib,
                                    [&](TSSLXmlSignLib v) { g.SetSSLXmlSignLib(v); });
}

static_assert(std::size(kNomesSSLLib) == kEnumCount<TSSLLib>);
static_assert(std::size(kNomesCryptLib) == kEnumCount<TSSLCryptLib>);
static_assert(std::size(kNomesHttpLib) == kEnumCount<TSSLHttpLib>);
static_assert(std::size(kNomesXmlSignLib) == kEnumCount<TSSLXmlSignLib>);

// What the settings lack, and how each is set: in the window (empty when
// no field there sets it) and in the file.
struct Falta {
  std::string o_que, na_janela, no_arquivo;
};

std::string Juntar(const std::vector<std::string>& partes) {
  std::string r;
  for (const std::string& p : partes) r += (r.empty() ? "" : "; ") + p;
  return r;
}

// The preset the advice names: the libraries this build signs and sends
// with wherever it runs.
constexpr TSSLLib kPresetSugerido = TSSLLib::libOpenSSL;

// The three libraries the component takes from `campos`, as leIni sets
// them: a value this build has no class for signs or sends nothing (the
// base class's "não implementado"), "None" included.
std::optional<Falta> FaltaDeBibliotecas(const CamposConfiguracao& campos) {
  // A configuration of no component: nothing of the program's folder is
  // looked at.
  const std::unique_ptr<TConfiguracoes> configuracao = TConfiguracoes::Criar();
  TGeralConf& g = configuracao->Geral();
  g.SetSSLLib(kFixos.ssl_lib);
  g.SetSSLCryptLib(kFixos.crypt_lib);
  g.SetSSLHttpLib(kFixos.http_lib);
  g.SetSSLXmlSignLib(kFixos.xml_sign_lib);
  DefinirBibliotecas(g, campos);
  struct Lista {
    const char* chave;
    const char* nome;  // the value's name
    bool nenhuma, tem_classe;
  };
  const Lista listas[] = {
      {"CryptLib", kNomesCryptLib[Ordinal(g.SSLCryptLib())],
       g.SSLCryptLib() == TSSLCryptLib::cryNone,
       ClasseCrypt(g.SSLCryptLib()) != &CriarInstancia<TDFeSSLCryptClass, TDFeSSLCryptClass>},
      {"HttpLib", kNomesHttpLib[Ordinal(g.SSLHttpLib())], g.SSLHttpLib() == TSSLHttpLib::httpNone,
       ClasseHttp(g.SSLHttpLib()) != &CriarInstancia<TDFeSSLHttpClass, TDFeSSLHttpClass>},
      {"XmlSignLib", kNomesXmlSignLib[Ordinal(g.SSLXmlSignLib())],
       g.SSLXmlSignLib() == TSSLXmlSignLib::xsNone,
       ClasseXmlSign(g.SSLXmlSignLib()) !=
           &CriarInstancia<TDFeSSLXmlSignClass, TDFeSSLXmlSignClass>},
  };
  std::vector<std::string> nenhuma, sem_classe;
  for (const Lista& l : listas) {
    const std::string item = "\"" + std::string(l.chave) + "\" é " + l.nome;
    if (l.nenhuma)
      nenhuma.push_back(item);
    else if (!l.tem_classe)
      sem_classe.push_back(item);
  }
  if (nenhuma.empty() && sem_classe.empty()) return std::nullopt;
  std::string o_que = "as bibliotecas da seção \"Certificado\" não podem assinar nem enviar (";
  if (!nenhuma.empty()) o_que += Enumerar(nenhuma) + ": nenhuma biblioteca escolhida";
  if (!sem_classe.empty())
    o_que += (nenhuma.empty() ? "" : "; ") + Enumerar(sem_classe) + ", que este programa não tem";
  o_que += ")";
  // The file's lines are the preset's, as the window's list sets them.
  g.SetSSLLib(kPresetSugerido);
  const auto n = [](auto v) { return std::to_string(Ordinal(v)); };
  return Falta{o_que,
               "na página \"Certificado\", escolha " +
                   std::string(kNomesSSLLib[Ordinal(kPresetSugerido)]) + " na lista \"SSLLib\"",
               "na seção \"Certificado\", SSLLib=" + n(kPresetSugerido) +
                   ", CryptLib=" + n(g.SSLCryptLib()) + ", HttpLib=" + n(g.SSLHttpLib()) +
                   " e XmlSignLib=" + n(g.SSLXmlSignLib())};
}

std::optional<Falta> FaltaDeCertificado(const CamposConfiguracao& campos) {
  if (!Trim(campos.edtCaminho).empty() || !Trim(campos.edtNumSerie).empty()) return std::nullopt;
  return Falta{
      "nenhum certificado foi informado (\"Caminho\" e \"NumSerie\" da seção "
      "\"Certificado\" estão vazios)",
      "na página \"Certificado\", informe o arquivo do certificado em \"Caminho\" e a "
      "sua senha em \"Senha\", ou o \"Número de Série\"",
      "na seção \"Certificado\", Caminho= com o caminho do arquivo PFX do certificado e "
      "Senha= com a sua senha (que o programa cifra ao ler o arquivo)"};
}

// The window shows no field for it: its page is hidden.
std::optional<Falta> FaltaDeMunicipio(const CamposConfiguracao& campos) {
  if (InteiroOuZero(Trim(campos.edtCodCidade)) > 0) return std::nullopt;
  const std::string linha =
      "na seção \"Emitente\", CodCidade= com o código IBGE de sete dígitos do município do "
      "escritório, o da sua seção em Cidades.ini (o campo \"Cód. Cidade\" fica na página "
      "\"Emitente\", que a janela não mostra)";
  return Falta{std::string("o município do escritório não foi informado (\"CodCidade\" da seção "
                           "\"Emitente\" ") +
                   (Trim(campos.edtCodCidade).empty() ? "está vazio" : "não é um código") + ")",
               "", linha};
}

// How the lacks `faltas` are set, in the window's steps where it has the
// fields (`na_janela`), else in the file.
std::string Conserto(const std::vector<Falta>& faltas, bool na_janela) {
  std::vector<std::string> na_janela_faz, no_arquivo;
  for (const Falta& f : faltas) {
    if (na_janela && !f.na_janela.empty())
      na_janela_faz.push_back(f.na_janela);
    else
      no_arquivo.push_back(f.no_arquivo);
  }
  std::string m;
  if (!na_janela_faz.empty())
    m += "na janela, " + Juntar(na_janela_faz) + "; clique em \"Salvar Configurações\"" +
         (no_arquivo.empty() ? " e inicie o programa de novo" : " e feche o programa; então ");
  if (!no_arquivo.empty())
    m += std::string(na_janela_faz.empty() ? "com o programa parado, " : "") +
         "escreva no arquivo de configuração: " + Juntar(no_arquivo) +
         "; e inicie o programa de novo";
  return m;
}

std::string MensagemDeFaltas(const std::string& arquivo, const std::vector<Falta>& faltas,
                             bool na_janela) {
  std::vector<std::string> o_que;
  for (const Falta& f : faltas) o_que.push_back(f.o_que);
  return "O arquivo de configuração " + arquivo +
         " não tem o que o programa precisa para emitir as notas, e nenhum disparo é tomado: " +
         Juntar(o_que) + ". Para emitir, " + Conserto(faltas, na_janela);
}

// The settings of the "WebService" section that every send of the
// provider carries, left empty in `campos`.
std::vector<std::string> CredenciaisFaltando(TnfseProvedor provedor,
                                             const CamposConfiguracao& campos) {
  const CredenciaisExigidas exigidas = CredenciaisDoProvedor(provedor);
  struct Linha {
    bool exigida;
    const std::string& valor;
    const char* chave;
  };
  const Linha linhas[] = {
      {exigidas.usuario, campos.edtUserWeb, "UserWeb"},
      {exigidas.senha, campos.edtSenhaWeb, "SenhaWeb"},
      {exigidas.frase, campos.edtFraseSecWeb, "FraseSecWeb"},
  };
  std::vector<std::string> faltando;
  for (const Linha& l : linhas)
    if (l.exigida && Trim(l.valor).empty()) faltando.push_back(l.chave);
  return faltando;
}

// Why no note of the loaded provider can go out with the settings of
// `arquivo`; empty when one can. A run started so would answer every
// trigger with the same error, for each to be dropped again.
std::string ProvedorSemEmissao(const TGeralConfNFSe& g, const std::string& arquivo,
                               const CamposConfiguracao& campos) {
  std::vector<std::string> porque;
  if (!TemEscritor(LayoutPorProvedor(g.Provedor())))
    porque.push_back("o programa não escreve o RPS do leiaute desse provedor");
  if (const std::string recusa =
          RecusaDoProvedor(g.Provedor(), g.xProvedor(), TOperacaoNFSe::EnviarLote);
      !recusa.empty())
    porque.push_back("o programa não envia o lote desse provedor (" + recusa + ")");
  if (const std::vector<std::string> faltando = CredenciaisFaltando(g.Provedor(), campos);
      !faltando.empty()) {
    std::vector<std::string> aspas, linhas;
    for (const std::string& chave : faltando) {
      aspas.push_back("\"" + chave + "\"");
      linhas.push_back(chave + "=");
    }
    porque.push_back("o provedor exige em cada envio " + Enumerar(aspas) +
                     " da seção \"WebService\", que o arquivo de configuração " + arquivo +
                     " deixa em branco; com o programa parado, escreva nessa seção " +
                     Enumerar(linhas) + " com o que a prefeitura deu ao escritório e inicie o " +
                     "programa de novo");
  }
  if (ExigeChaveAcesso(g.Provedor()))
    porque.push_back(
        "o provedor exige a chave de acesso que a prefeitura dá ao emitente "
        "(Configuracoes.Geral.Emitente.WebChaveAcesso), e nenhuma configuração do programa a "
        "informa");
  if (porque.empty()) return {};
  return "O provedor " + g.xProvedor() + ", do município " + std::to_string(g.CodigoMunicipio()) +
         " (" + g.xMunicipio() +
         "), não pode emitir as notas do escritório por este programa, e nenhum disparo é "
         "tomado: " +
         Juntar(porque);
}

}  // namespace

std::string ConfiguracaoIncompleta(const std::string& arquivo, const CamposConfiguracao& campos,
                                   bool na_janela) {
  std::vector<Falta> faltas;
  for (const auto& falta : {FaltaDeBibliotecas(campos), FaltaDeCertificado(campos)})
    if (falta) faltas.push_back(*falta);
  if (faltas.empty()) return {};
  if (auto municipio = FaltaDeMunicipio(campos)) faltas.push_back(*municipio);
  return MensagemDeFaltas(arquivo, faltas, na_janela);
}

std::string PrimeiraConfiguracao() {
  const CamposConfiguracao vazio;
  std::vector<Falta> faltas;
  for (const auto& falta :
       {FaltaDeBibliotecas(vazio), FaltaDeCertificado(vazio), FaltaDeMunicipio(vazio)})
    if (falta) faltas.push_back(*falta);
  return Conserto(faltas, true);
}

std::string MunicipioAusente(const std::string& arquivo, const CamposConfiguracao& campos) {
  const auto falta = FaltaDeMunicipio(campos);
  return falta ? MensagemDeFaltas(arquivo, {*falta}, false) : std::string();
}

TPrincipal::TPrincipal(TdtmBD& dtmBD, std::string pasta_programa, Log log)
    : dtm_bd_(dtmBD),
      pasta_programa_(std::move(pasta_programa)),
      log_(std::move(log)),
      em_maos_(&DisparoEmMaosDoPrograma()) {
  vorn_mail_ = std::make_unique<TVornMail>();
  vorn_nfse_ = TVornNFSe::Criar();

  TVornNFSe& c = *vorn_nfse_;
  c.SetMAIL(vorn_mail_.get());
  auto& g = c.Configuracoes().Geral();
  g.SetSSLLib(kFixos.ssl_lib);
  g.SetSSLCryptLib(kFixos.crypt_lib);
  g.SetSSLHttpLib(kFixos.http_lib);
  g.SetSSLXmlSignLib(kFixos.xml_sign_lib);
  g.SetFormatoAlerta(kFixos.formato_alerta);
  g.SetCodigoMunicipio(kFixos.codigo_municipio);
  g.SetConsultaLoteAposEnvio(kFixos.consulta_lote_apos_envio);
  auto& ws = c.Configuracoes().WebServices();
  ws.SetUF(kFixos.uf);
  ws.SetAguardarConsultaRet(kFixos.aguardar_consulta_ret);
  ws.SetTentativas(kFixos.tentativas);
  ws.SetIntervaloTentativas(kFixos.intervalo_tentativas);
  ws.SetSalvar(kFixos.salvar_ws);
  ws.SetQuebradeLinha(kFixos.quebra_de_linha);
  c.Configuracoes().Certificados().SetVerificarValidade(kFixos.verificar_validade);
  vorn_mail_->Host = kFixos.mail_host;
  vorn_mail_->Port = kFixos.mail_port;
  vorn_mail_->SetSSL = kFixos.mail_ssl;
  vorn_mail_->SetTLS = kFixos.mail_tls;
  execucao_->verificar_salvos = [this](const std::function<bool()>& continuar) {
    return VerificarSalvosDoMes(continuar);
  };
  c.OnStatusChange = [this](TVornDFe&) {
    const std::string texto = TextoStatus(vorn_nfse_->Status());
    if (!texto.empty()) Registrar(texto);
  };
}

TPrincipal::~TPrincipal() {
  vorn_nfse_.reset();
  vorn_mail_.reset();
}

void TPrincipal::FormCreate(const ArquivoConfiguracao& arquivo,
                            const std::function<bool()>& continuar) {
  const auto parado = [&continuar] { return continuar && !continuar(); };
  arquivo_configuracao_ = arquivo.Caminho();
  arquivo_chave_ = arquivo.ArquivoChave();
  // The files' steps each on folders walked once; the databases asked
  // between them.
  {
    const WalkStep passo;
    leIni(arquivo);
  }
  if (parado()) return;
  aplicaConfiguracao();
  if (parado()) return;
  // The certificate on the folders the work folders' making walked: often
  // the program's own.
  const WalkStep passo;
  CriarPastas(continuar);
  if (parado()) return;
  // A run that could not sign would answer every trigger with the same
  // error, for each to be dropped again. A stop ends the opening.
  std::string erro;
  try {
    erro = CarregarCertificado();
  } catch (const platform::EAberturaInterrompida&) {
    if (parado()) return;
    throw;
  }
  if (!erro.empty()) throw Exception(erro);
}

void TPrincipal::leIni(const ArquivoConfiguracao& arquivo) {
  arquivo_configuracao_ = arquivo.Caminho();
  campos = arquivo.leIni();
  TVornNFSe& c = *vorn_nfse_;
  auto& cert = c.Configuracoes().Certificados();
  cert.SetArquivoPFX(campos.edtCaminho);
  // Passed as typed: the certificate library takes UTF-8 passwords.
  cert.SetSenha(campos.edtSenha);
  cert.SetNumeroSerie(campos.edtNumSerie);
  c.SSL().SetArquivoCA(campos.edtArquivoCA);
  c.SSL().DescarregarCertificado();
  auto& g = c.Configuracoes().Geral();
  DefinirBibliotecas(g, campos);
  // The lists show what the component made of the choice.
  campos.cbSSLLib = Ordinal(g.SSLLib());
  campos.cbCryptLib = Ordinal(g.SSLCryptLib());
  campos.cbHttpLib = Ordinal(g.SSLHttpLib());
  campos.cbXmlSignLib = Ordinal(g.SSLXmlSignLib());

  // The list always comes from the program's folder, whatever "PathINI" says.
  cidades = carregaCidades(pasta_programa_);
  cidade_selecionada = -1;
  const std::string entrada =
      campos.edtEmitCidade + "/" + campos.edtCodCidade + "/" + campos.edtEmitUF;
  for (size_t i = 0; i < cidades.size(); ++i)
    if (cidades[i] == entrada) cidade_selecionada = static_cast<int>(i);

  DefinirBiblioteca<TSSLType>(campos.cbSSLType, [&](TSSLType v) { c.SSL().SetSSLType(v); });
}

void TPrincipal::configuraPelnarEsc() {
  const auto& esc = dtm_bd_.tblEsc();
  const auto col = [&](const char* nome) { return esc.FieldByName(nome).AsString(); };
  campos.ckSalvar = true;
  campos.edtEmitCNPJ = col("CNPJ");
  campos.edtEmitIM = col("CMC");
  campos.edtEmitRazao = col("NOME");
  campos.edtEmitFantasia = campos.edtEmitRazao;
  campos.edtEmitFone = col("FONE");
  campos.edtEmitCEP = col("CEP");
  campos.edtEmitLogradouro = col("ENDERECO");
  campos.edtEmitNumero = col("NUMERO");
  campos.edtEmitComp = col("COMPLEMENTO");
  campos.edtEmitBairro = col("BAIRRO");
  const std::string cidade = UpperCase(col("CIDADE"));
  for (const CidadeFixa& f : kCidadesFixas) {
    if (cidade != f.cidade) continue;
    cidade_selecionada = -1;
    for (size_t i = 0; i < cidades.size(); ++i)
      if (cidades[i] == f.entrada) cidade_selecionada = static_cast<int>(i);
    campos.edtCodCidade = f.codigo;
    campos.edtSchemas = PathJoin(pasta_programa_, f.schemas);
    break;
  }
  campos.edtEmitUF = col("UF");
}

void TPrincipal::aplicaConfiguracao() {
  configuraPelnarEsc();
  // Said with the file and the key, not as code 0 of the provider's list.
  if (const std::string erro = MunicipioAusente(arquivo_configuracao_, campos); !erro.empty())
    throw Exception(erro);
  TVornNFSe& c = *vorn_nfse_;
  auto& cfg = c.Configuracoes();
  auto& cert = cfg.Certificados();
  cert.SetArquivoPFX(campos.edtCaminho);
  cert.SetSenha(campos.edtSenha);
  cert.SetNumeroSerie(campos.edtNumSerie);
  auto& arq = cfg.Arquivos();
  arq.SetAdicionarLiteral(true);
  arq.SetEmissaoPathNFSe(true);
  arq.SetSepararPorMes(true);
  arq.SetSepararPorCNPJ(false);
  arq.SetPathGer(campos.edtPathLogs);
  arq.SetPathSchemas(campos.edtSchemas);
  arq.SetNomeLongoNFSe(true);
  // The folders may move: the next claim checks them again.
  mes_verificado_ = 0;
  // Recorded again only for another folder: the same one may be away now.
  const std::string path_salvar = Trim(campos.edtPathLogs);
  const std::string pasta_salvos =
      LexicalPath(path_salvar.empty() ? PathJoin(pasta_programa_, "Docs") : path_salvar);
  if (pasta_salvos != pasta_salvos_) {
    salvos_registrados_.reset();
    pasta_salvos_ = pasta_salvos;
  }
  arq.SetSalvar(true);
  auto& g = cfg.Geral();
  g.SetSalvar(campos.ckSalvar);
  g.SetPathIniCidades(campos.edtArqINI);
  g.SetPathIniProvedor(campos.edtArqINI);
  g.SetCodigoMunicipio(InteiroOuZero(campos.edtCodCidade));
  g.SetSenhaWeb(campos.edtSenhaWeb);
  g.SetUserWeb(campos.edtUserWeb);
  g.Emitente().CNPJ = campos.edtEmitCNPJ;
  g.Emitente().InscMun = campos.edtEmitIM;
  g.Emitente().RazSocial = campos.edtEmitRazao;
  g.Emitente().WebUser = campos.edtUserWeb;
  g.Emitente().WebSenha = campos.edtSenhaWeb;
  g.Emitente().WebFraseSecr = campos.edtFraseSecWeb;
  auto& ws = cfg.WebServices();
  ws.SetSalvar(campos.chkSalvarSOAP);
  bool ok = false;
  const TpcnTipoAmbiente amb = TextoParaTipoAmbiente(ok, std::to_string(campos.rgTipoAmb + 1));
  if (ok) ws.SetAmbiente(amb);
  ws.SetVisualizar(campos.chkVisualizar);
  ws.SetProxyHost(campos.edtProxyHost);
  ws.SetProxyPort(campos.edtProxyPorta);
  ws.SetProxyUser(campos.edtProxyUser);
  ws.SetProxyPass(campos.edtProxySenha);
  ws.SetUF(campos.edtEmitUF);
  ws.SetTimeOut(campos.seTimeOut);
  DefinirBibliotecas(g, campos);
  g.SetConfigMunicipio();
  Registrar("Provedor carregado: " + g.xProvedor());
  if (const std::string erro = ProvedorSemEmissao(g, arquivo_configuracao_, campos); !erro.empty())
    throw Exception(erro);
  Registrar("Datas das notas no fuso horário do município: " +
            AplicarFusoDoMunicipio(g.CodigoMunicipio(), g.xUF()));
  // Today's month in the municipality's zone, until a trigger's invoice
  // names its own.
  PastasDoMes(TDateTime());

  TVornMail& m = *vorn_mail_;
  m.Host = campos.edtSmtpHost;
  const int porta = InteiroOuZero(campos.edtSmtpPort);
  if (porta > 0) m.Port = porta;
  m.Username = campos.edtSmtpUser;
  m.Password = campos.edtSmtpPass;
  m.From = campos.edtEmailRemetente;
  m.FromName = campos.edtEmitRazao;
  m.SetTLS = campos.cbEmailTLS;
  m.SetSSL = campos.cbEmailSSL;
}

void TPrincipal::CriarPastas(const std::function<bool()>& continuar) const {
  for (const PastaDoPrograma& pasta : PastasDoPrograma(pasta_programa_)) {
    if (continuar && !continuar()) return;
    if (const std::string erro = CriarPasta(pasta); !erro.empty()) throw EFileError(erro);
  }
}

void TPrincipal::PastasDoMes(TDateTime data) {
  TArquivosConfNFSe& arq = vorn_nfse_->Configuracoes().Arquivos();
  arq.SetPathSalvar({});
  const std::string pasta_ger = arq.GetPathGer(data);
  arq.SetPathCan(pasta_ger);
  arq.SetPathSalvar(pasta_ger);
}

PastasDosSalvos TPrincipal::Salvos(TDateTime data) {
  PastasDoMes(data);
  TArquivosConfNFSe& arq = vorn_nfse_->Configuracoes().Arquivos();
  const auto pasta = [](const std::string& p) { return ExcludeTrailingSlash(Trim(p)); };
  // GetPathGer makes the month's folder where it can, as a save would.
  return {pasta(arq.PathSalvar()), pasta(arq.PathBaseGer()), pasta(arq.GetPathGer(data)),
          RaizDosSalvos()};
}

std::string TPrincipal::CarregarCertificado() {
  TDFeSSL& ssl = vorn_nfse_->SSL();
  ssl.DescarregarCertificado();
  // The bytes a load before kept would stand for the file.
  if (!ssl.ArquivoPFX().empty()) ssl.SetDadosPFX({});
  // Taken before the read: a change meanwhile is seen at the next look.
  certificado_tentado_ = EstadoDoCertificado();
  try {
    ssl.CarregarCertificado();
    platform::PastaDaConfiguracao(pasta_programa_);
    // The servers trusted are the office's choice: a CA file another user
    // could have put there refuses the run as a certificate would.
    return ArquivoCaRecusado(ssl.ArquivoCA(), pasta_programa_);
  } catch (const platform::EAberturaInterrompida&) {
    throw;
  } catch (const std::exception& e) {
    return CertificadoRecusado(ssl, e);
  }
}

TPrincipal::EstadoArquivo TPrincipal::EstadoDoCertificado() const {
  EstadoArquivo estado;
  const std::string& arquivo = vorn_nfse_->SSL().ArquivoPFX();
  if (!arquivo.empty())
    estado.erro = FileIdentityError(arquivo, estado.identidade, Links::kFollowed);
  return estado;
}

bool TPrincipal::CertificadoMudou() const {
  return !vorn_nfse_->SSL().ArquivoPFX().empty() && EstadoDoCertificado() != certificado_tentado_;
}

std::string TPrincipal::VerificarInicio(const std::function<bool()>& continuar) {
  // The start's checks ask no database and no server: their folders are
  // walked once for all of them.
  const WalkStep passo;
  const TDateTime agora = Now();
  const PastasDosSalvos salvos = Salvos(agora);
  // Before any claim is read: the look also tells whose the program's own
  // files are on a share that maps users.
  for (const std::string& aviso :
       AvisosDePermissoes(pasta_programa_, arquivo_configuracao_, arquivo_chave_))
    if (log_) log_(aviso);
  const std::string erro = vorn::VerificarInicio(pasta_programa_, salvos, continuar, log_);
  // Cut short by a stop: nothing learned.
  if (erro.empty() && !(continuar && !continuar())) {
    mes_verificado_ = ChaveDoMes(agora);
    salvos_recusados_.clear();
    RegistrarSalvos(salvos);
  }
  return erro;
}

void TPrincipal::RegistrarSalvos(const PastasDosSalvos& salvos) {
  // What the run keeps there: the month's folder its checks just passed.
  std::vector<std::string> guardadas;
  const std::string mes = LexicalPath(salvos.mes);
  if (!salvos.mes.empty() && mes.starts_with(IncludeTrailingSlash(pasta_salvos_)))
    guardadas.push_back(mes.substr(IncludeTrailingSlash(pasta_salvos_).size()));
  if (salvos_registrados_ && guardadas == salvos_guardadas_) return;
  // Another month's folder replaces the last only while the folder is the
  // one recorded: one away meanwhile is never recorded as it is then.
  if (salvos_registrados_ && !NotAsRecorded(pasta_salvos_).empty()) return;
  // An office may put the month's folder in an archive: made again then.
  salvos_registrados_ = std::make_unique<RecordedFolder>(pasta_salvos_, guardadas,
                                                         RecordedFolder::Missing::kMadeAgain);
  salvos_guardadas_ = std::move(guardadas);
}

std::string TPrincipal::VerificarSalvosDoMes(const std::function<bool()>& continuar) {
  const TDateTime agora = Now();
  const int mes = ChaveDoMes(agora);
  if (mes == mes_verificado_) return {};
  const PastasDosSalvos salvos = Salvos(agora);
  const std::string erro = VerificarSalvos(salvos, continuar);
  // Cut short by a stop: nothing learned.
  if (erro.empty() && continuar && !continuar()) return {};
  if (erro.empty()) {
    mes_verificado_ = mes;
    RegistrarSalvos(salvos);
    if (!salvos_recusados_.empty())
      Registrar("As pastas dos XML salvos podem ser usadas: os disparos seguem");
    salvos_recusados_.clear();
    return {};
  }
  if (erro != salvos_recusados_) Registrar(erro + "; os disparos esperam na pasta");
  salvos_recusados_ = erro;
  return erro;
}

std::unique_ptr<TConsulta> TPrincipal::geraNFSE(const std::string& sFileName,
                                                const Disparo& disparo) {
  if (disparo.tipo == Disparo::Tipo::kInvalido)
    throw Exception("Nome de arquivo de disparo inválido: " + ExtractFileName(sFileName));
  std::unique_ptr<TConsulta> linha =
      montaNFSe(dtm_bd_, disparo.numero, disparo.tipo == Disparo::Tipo::kCancelamento,
                CamposEmitente{campos.edtCodCidade, campos.edtEmitCNPJ, campos.edtEmitIM,
                               campos.edtEmitRazao, campos.edtEmitFantasia, campos.edtEmitFone,
                               campos.edtEmitCEP, campos.edtEmitLogradouro, campos.edtEmitNumero,
                               campos.edtEmitComp, campos.edtEmitBairro, campos.edtEmitUF},
                pasta_programa_, Notas());
  // The month its RPS is dated in, which may be later than the start's.
  if (Notas().Count() > 0) PastasDoMes(Notas().Items(0).NFSe().DataEmissao);
  return linha;
}

TNotasFiscais& TPrincipal::Notas() const { return vorn_nfse_->NotasFiscais(); }

OperacoesNFSe TPrincipal::OperacoesComponente() {
  OperacoesNFSe ops;
  ops.Enviar = [this](const std::string& lote, bool imprimir) {
    vorn_nfse_->Enviar(lote, imprimir);
  };
  ops.CancelarNFSe = [this](const std::string& codigo, const std::string& numero,
                            const std::string& motivo, const std::string& num_lote) {
    vorn_nfse_->CancelarNFSe(codigo, numero, motivo, num_lote);
  };
  return ops;
}

std::string TPrincipal::RaizDosSalvos() const {
  const std::string configurada = ExcludeTrailingSlash(Trim(campos.edtPathLogs));
  return configurada.empty() ? PathJoin(pasta_programa_, "Docs") : configurada;
}

ContextoLote TPrincipal::Lote(OperacoesNFSe operacoes) {
  ContextoLote ctx;
  ctx.pasta_programa = pasta_programa_;
  ctx.notas = &Notas();
  ctx.geraNFSE = [this](const std::string& caminho, const Disparo& disparo) {
    return geraNFSE(caminho, disparo);
  };
  ctx.operacoes = std::move(operacoes);
  ctx.log = log_;
  ctx.avisados = avisados_;
  ctx.execucao = execucao_;
  ctx.em_maos = em_maos_;
  ctx.espera_estavel = espera_estavel_;
  ctx.pastas_dos_salvos = [this] { return std::vector<std::string>{RaizDosSalvos()}; };
  ctx.bancos_disponiveis = [this] {
    std::string motivo;
    if (dtm_bd_.Disponivel(motivo)) {
      if (avisados_->erase(kAvisoBancosInacessiveis) > 0)
        Registrar("Bancos de dados acessíveis de novo: os disparos seguem");
      return true;
    }
    if (avisados_->insert(kAvisoBancosInacessiveis).second)
      Registrar("Bancos de dados inacessíveis: " + MensagemDeFalha(motivo, "") +
                " (os disparos esperam na pasta)");
    return false;
  };
  return ctx;
}

std::string TextoStatus(TStatusVornNFSe status) {
  switch (status) {
    case TStatusVornNFSe::stNFSeRecepcao:
      return "Enviando dados da NFSe...";
    case TStatusVornNFSe::stNFSeConsulta:
      return "Consultando...";
    case TStatusVornNFSe::stNFSeConsultaSituacao:
      return "Consultando a Situação...";
    case TStatusVornNFSe::stNFSeCancelamento:
      return "Enviando cancelamento de NFSe...";
    case TStatusVornNFSe::stNFSeEmail:
      return "Enviando Email...";
    default:
      return {};
  }
}

}  // namespace vorn
