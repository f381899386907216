/*
 * Reads and writes the program's INI settings through a table that maps each section and key to a
 * CamposConfiguracao member of one of four types. Keys marked secret are stored sealed by a
 * SecretBox built from the installation's key file. leIni reads the file once into memory and
 * walks the sections in kOrdemLeitura. It opens sealed passwords, seals any plain one in memory,
 * and writes the whole text back before logging. gravaIni first decides which unopenable sealed
 * values to keep, then gets or creates the key and writes each entry through.
 * VerificarSenhasCifradas checks, creating nothing, which sealed passwords open.
 */
#include "app/configuracao_programa.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <set>
#include <utility>
#include <variant>

#include "app/enumerar.h"
#include "platform/base/exception.h"
#include "platform/base/files.h"
#include "platform/base/ini_file.h"
#include "platform/base/string_list.h"
#include "platform/base/text.h"
#include "platform/base/windows1252.h"
#include "platform/crypto/secret_box.h"

namespace vorn {

namespace {

using C = CamposConfiguracao;
using Membro = std::variant<std::string C::*, int C::*, bool C::*, std::vector<std::string> C::*>;

// One stored setting: the variant alternative of membro picks the INI read and write call used,
// and segredo marks values kept sealed.
struct Chave {
  const char* secao;
  const char* nome;
  Membro membro;
  bool segredo = false;
};

// In the order the file is written.
const Chave kChaves[] = {
    {"Emitente", "CNPJ", &C::edtEmitCNPJ},
    {"Emitente", "IM", &C::edtEmitIM},
    {"Emitente", "RazaoSocial", &C::edtEmitRazao},
    {"Emitente", "Fantasia", &C::edtEmitFantasia},
    {"Emitente", "Fone", &C::edtEmitFone},
    {"Emitente", "CEP", &C::edtEmitCEP},
    {"Emitente", "Logradouro", &C::edtEmitLogradouro},
    {"Emitente", "Numero", &C::edtEmitNumero},
    {"Emitente", "Complemento", &C::edtEmitComp},
    {"Emitente", "Bairro", &C::edtEmitBairro},
    {"Emitente", "CodCidade", &C::edtCodCidade},
    {"Emitente", "Cidade", &C::edtEmitCidade},
    {"Emitente", "UF", &C::edtEmitUF},
    {"Certificado", "SSLLib", &C::cbSSLLib},
    {"Certificado", "CryptLib", &C::cbCryptLib},
    {"Certificado", "HttpLib", &C::cbHttpLib},
    {"Certificado", "XmlSignLib", &C::cbXmlSignLib},
    {"Certificado", "Caminho", &C::edtCaminho},
    {"Certificado", "Senha", &C::edtSenha, true},
    {"Certificado", "NumSerie", &C::edtNumSerie},
    {"Certificado", "ArquivoCA", &C::edtArquivoCA},
    {"Geral", "Schemas", &C::edtSchemas},
    {"Geral", "LogoMarca", &C::edtLogoMarca},
    {"Geral", "PrestLogo", &C::edtPrestLogo},
    {"Geral", "Salvar", &C::ckSalvar},
    {"Geral", "PathSalvar", &C::edtPathLogs},
    {"Geral", "Prefeitura", &C::edtPrefeitura},
    {"Geral", "PathINI", &C::edtArqINI},
    {"WebService", "Ambiente", &C::rgTipoAmb},
    {"WebService", "Visualizar", &C::chkVisualizar},
    {"WebService", "SenhaWeb", &C::edtSenhaWeb, true},
    {"WebService", "UserWeb", &C::edtUserWeb},
    {"WebService", "FraseSecWeb", &C::edtFraseSecWeb, true},
    {"WebService", "SalvarSoap", &C::chkSalvarSOAP},
    {"WebService", "TimeOut", &C::seTimeOut},
    {"WebService", "SSLType", &C::cbSSLType},
    {"Proxy", "Host", &C::edtProxyHost},
    {"Proxy", "Porta", &C::edtProxyPorta},
    {"Proxy", "User", &C::edtProxyUser},
    {"Proxy", "Pass", &C::edtProxySenha, true},
    {"Email", "Host", &C::edtSmtpHost},
    {"Email", "Port", &C::edtSmtpPort},
    {"Email", "User", &C::edtSmtpUser},
    {"Email", "Pass", &C::edtSmtpPass, true},
    {"Email", "Assunto", &C::edtEmailAssunto},
    {"Email", "SSL", &C::cbEmailSSL},
    {"Email", "TLS", &C::cbEmailTLS},
    {"Email", "Remetente", &C::edtEmailRemetente},
    {"Email", "Mensagem", &C::mmEmailMsg},
    {"BancoDados", "Usuario", &C::edtUsuarioBD},
    {"BancoDados", "Senha", &C::edtSenhaBD, true},
};

// Reading takes the certificate first, as the component's settings depend on
// it, then the rest in file order.
const char* const kOrdemLeitura[] = {"Certificado", "Emitente", "Geral",     "WebService",
                                     "Proxy",       "Email",    "BancoDados"};

// What is said when another user's key file, with which nothing was
// sealed, gave its place to the program's own.
std::string MensagemChaveTrocada(const std::string& chave, const std::string& dono) {
  // dono is the owner name FromKeyFile reports for the replaced key file.
  return "O arquivo de chave " + chave + " era de outro usuário (" + dono +
         "), não do programa, e não conta: o programa pôs uma chave sua no lugar dele, e é com "
         "ela que cifra as senhas";
}

// With `criar` a missing key file is made, and another user's replaced
// (nothing is sealed with it then).
std::optional<SecretBox> Caixa(const std::string& arquivo_chave, bool criar,
                               const std::function<void(const std::string&)>& log) {
  // Without criar, only an existing key file is used; its problem and reason are dropped, and a
  // missing or unusable key gives nullopt.
  if (!criar) {
    SecretBox::KeyFileProblem problema{};
    std::string por_que;
    return SecretBox::FromExistingKeyFile(arquivo_chave, problema, por_que);
  }
  try {
    std::string trocada;
    // FromKeyFile creates the key when missing and replaces another user's, putting that user's
    // name in trocada.
    SecretBox caixa = SecretBox::FromKeyFile(arquivo_chave, &trocada);
    if (!trocada.empty()) log(MensagemChaveTrocada(arquivo_chave, trocada));
    return caixa;
  } catch (const ESecretBox& e) {
    // A key that cannot be had is logged and gives nullopt, so leIni reads sealed values as empty
    // and leaves plain ones plain.
    log("Configuração: " + e.Message());
    return std::nullopt;
  }
}

// E.g. the key "Pass" of section "Proxy" gives "\"Pass\" da seção \"Proxy\"", the form
// MensagemSenhasFechadas searches its list for.
std::string Rotulo(const Chave& c) {
  return "\"" + std::string(c.nome) + "\" da seção \"" + c.secao + "\"";
}

// The file exists: one the program may not read is said with its reason.
void ExigirLeitura(const std::string& caminho) {
  std::string por_que;
  // CanOpenFile fills por_que when it refuses, and the raised EFileError carries that reason.
  if (!CanOpenFile(caminho, false, por_que))
    throw EFileError("O arquivo de configuração " + caminho + " não pode ser lido pelo programa (" +
                     por_que + "): dê o arquivo ao usuário do programa");
}

// The secrets stored sealed, with their stored text.
std::vector<std::pair<const Chave*, std::string>> Cifrados(const TCustomIniFile& ini) {
  std::vector<std::pair<const Chave*, std::string>> cifrados;
  for (const Chave& c : kChaves) {
    // Only secret entries whose stored text is in sealed form are listed; plain or empty passwords
    // are not.
    if (!c.segredo) continue;
    std::string guardado = ini.ReadString(c.secao, c.nome, "");
    if (SecretBox::IsSealedForm(guardado)) cifrados.emplace_back(&c, std::move(guardado));
  }
  return cifrados;
}

// Builds one message for all the labels, in the singular or plural by their count; problema picks
// the cause, with kNotAKey meaning a key was had but does not open them.
std::string MensagemSenhasFechadas(const std::vector<std::string>& rotulos, const std::string& ini,
                                   const std::string& chave, SecretBox::KeyFileProblem problema,
                                   const std::string& por_que) {
  using P = SecretBox::KeyFileProblem;
  const bool uma = rotulos.size() == 1;
  const std::string senhas =
      (uma ? "A senha " : "As senhas ") + Enumerar(rotulos) + " do arquivo de configuração " + ini;
  const std::string cifradas = (uma ? " está cifrada" : " estão cifradas");
  std::string digite = std::string(", ou digite ") + (uma ? "a senha" : "as senhas") +
                       " de novo na janela de configuração";
  // The window has no field for it: in plain text, it is sealed once read.
  const std::string banco = "\"Senha\" da seção \"BancoDados\"";
  // Matched by label, so banco must stay exactly the text Rotulo gives for that key.
  if (std::find(rotulos.begin(), rotulos.end(), banco) != rotulos.end())
    digite += " (a " + banco +
              ", que a janela não mostra, em texto aberto no arquivo de configuração, que o "
              "programa cifra ao lê-lo)";
  switch (problema) {
    case P::kUnreadable:
      // Typing them again needs the key too: the save seals with it.
      return senhas + cifradas + " com a chave " + chave +
             ", que não pode ser lida pelo programa (" + por_que +
             "): dê o arquivo de chave ao usuário do programa";
    case P::kMissing:
      return senhas + cifradas + " com a chave " + chave +
             ", que não existe: restaure o arquivo de chave" + digite;
    case P::kForeign:
      // Whoever planted it may know it: never opened with it.
      return senhas + cifradas + " com a chave " + chave + ", que é de outro usuário (" + por_que +
             "), não do programa, e não é usada: se ela é a do programa, dê o arquivo " +
             "de chave ao usuário do programa" + digite;
    case P::kNotAKey:
      // kNotAKey leaves the switch for the wrong-key message below.
      break;
  }
  // E.g. two labels give "As senhas ... não abrem com a chave K (não é a chave que as cifrou)".
  const std::string as = uma ? "a" : "as";
  return senhas + (uma ? " não abre" : " não abrem") + " com a chave " + chave +
         " (não é a chave que " + as + " cifrou): restaure o arquivo de chave que " + as +
         " cifrou" + digite;
}

}  // namespace

ArquivoConfiguracao::ArquivoConfiguracao(std::string caminho, std::string arquivo_chave, Log log)
    : caminho_(std::move(caminho)),
      arquivo_chave_(std::move(arquivo_chave)),
      log_(std::move(log)) {}

std::string ArquivoConfiguracao::CaminhoPadrao() {
  return PathJoin(ProgramFolder(), ExtractFileName(ProgramFileName()) + ".ini");
}

std::string ArquivoConfiguracao::Ausente(bool na_janela, const std::string& primeira_vez) const {
  // An existing file needs no message; otherwise EntryKindOf tells what, if anything, sits at the
  // path.
  if (FileExists(caminho_)) return {};
  const EntryKind tipo = EntryKindOf(caminho_);
  // It may well lead to a file: one the program will not open through it.
  if (const std::string ligacao = ForeignLinkOnPath(caminho_);
      tipo == EntryKind::kLink && !ligacao.empty())
    return "O arquivo de configuração " + caminho_ + " é uma ligação que o programa não segue (" +
           ligacao +
           ": só as do root e as do usuário do programa são seguidas), e as configurações não "
           "podem ser lidas: ponha no lugar dela o arquivo de configuração, ou faça a ligação "
           "com o root ou com o usuário do programa";
  // Some entry is there but is not a readable file: a link leading nowhere, a folder or a special
  // file.
  if (tipo != EntryKind::kNone)
    return "O arquivo de configuração " + caminho_ +
           (tipo == EntryKind::kLink     ? " é uma ligação que não leva a um arquivo"
            : tipo == EntryKind::kFolder ? " é uma pasta"
                                         : " não é um arquivo comum") +
           ", e as configurações não podem ser lidas: ponha no lugar dele o arquivo de "
           "configuração";
  // A build installed or copied under another name looks for its own.
  return "O arquivo de configuração " + caminho_ +
         " não existe: o programa lê as configurações do arquivo com o nome do seu próprio "
         "arquivo (" +
         ExtractFileName(ProgramFileName()) +
         ") mais \".ini\", na pasta do programa, e uma ligação para o programa com outro nome "
         "não muda esse nome. Se o programa foi instalado ou copiado com outro nome, dê a ele o "
         "nome de antes; " +
         (!na_janela ? "se é a primeira vez, salve as configurações na janela do programa"
          : primeira_vez.empty()
              ? "se é a primeira vez, preencha as configurações, clique em \"Salvar "
                "Configurações\" e inicie o programa de novo"
              : "se é a primeira vez, " + primeira_vez);
}

CamposConfiguracao ArquivoConfiguracao::leIni() const {
  CamposConfiguracao campos;
  // A missing file reads as the struct's defaults, and no key file is read or made.
  if (!FileExists(caminho_)) return campos;
  ExigirLeitura(caminho_);
  // The file is narrowed to its owner before any value is read from it or sealed back into it.
  NarrowToOwner(caminho_);
  // Read once, not looked at again for each key (a share is asked for every
  // look); the passwords sealed are written at once, then said.
  TMemIniFile ini(caminho_);
  std::vector<std::string> cifrados;
  // Wraps log_ so an empty Log silently drops messages.
  const auto log = [this](const std::string& m) {
    if (log_) log_(m);
  };
  std::optional<SecretBox> caixa;
  bool caixa_buscada = false;
  // The key is fetched once, and only when the first non-empty secret is met; criar is true only
  // when the file holds no sealed value, so no key that could not open existing values is ever
  // created.
  const auto caixa_ok = [&]() -> const SecretBox* {
    if (!caixa_buscada)
      caixa = Caixa(arquivo_chave_, Cifrados(ini).empty(), log), caixa_buscada = true;
    return caixa ? &*caixa : nullptr;
  };

  // Each section is read once, in kOrdemLeitura's order, by scanning the whole table for its keys.
  for (const char* secao : kOrdemLeitura) {
    for (const Chave& c : kChaves) {
      if (std::string_view(c.secao) != secao) continue;
      if (auto* m = std::get_if<int C::*>(&c.membro)) {
        // Missing int and bool keys keep the member's current value, which is its default from the
        // struct.
        campos.*(*m) = ini.ReadInteger(c.secao, c.nome, campos.*(*m));
      } else if (auto* b = std::get_if<bool C::*>(&c.membro)) {
        campos.*(*b) = ini.ReadBool(c.secao, c.nome, campos.*(*b));
      } else if (auto* l = std::get_if<std::vector<std::string> C::*>(&c.membro)) {
        try {
          // If decoding the stored message raises, the field stays empty and the rest of the file
          // is still read.
          campos.*(*l) = MensagemDoIni(ini.ReadString(c.secao, c.nome, ""));
        } catch (const Exception&) {
          log("Configuração: " + Rotulo(c) + " ilegível; lida vazia");
        }
      } else {
        std::string& campo = campos.*std::get<std::string C::*>(c.membro);
        if (!c.segredo) {
          campo = ini.ReadString(c.secao, c.nome, campo);
          continue;
        }
        // An absent secret keeps the member's default; a present but empty one clears it.
        if (!ini.ValueExists(c.secao, c.nome)) continue;
        const std::string guardado = ini.ReadString(c.secao, c.nome, "");
        campo.clear();
        if (guardado.empty()) continue;
        // Fetched for plain values too, so they can be sealed in place.
        const SecretBox* box = caixa_ok();
        if (SecretBox::IsSealedForm(guardado)) {
          std::optional<Bytes> aberto;
          // Open is given the same section-and-key binding that Seal uses below.
          if (box) aberto = box->Open(guardado, SecretBox::SettingBinding(c.secao, c.nome));
          if (aberto) {
            campo = *aberto;
          } else {
            log("Configuração: " + Rotulo(c) +
                " não pôde ser decifrado com a chave desta instalação; lido vazio");
          }
          continue;
        }
        campo = guardado;
        if (!box) {
          log("Configuração: " + Rotulo(c) +
              " está em texto aberto e não pôde ser cifrado (chave indisponível)");
          continue;
        }
        // Sealing changes only the in-memory INI; the file is written once after the loop.
        ini.WriteString(c.secao, c.nome,
                        box->Seal(guardado, SecretBox::SettingBinding(c.secao, c.nome)));
        cifrados.push_back("Configuração: " + Rotulo(c) +
                           " estava em texto aberto; gravado cifrado");
      }
    }
  }
  if (!cifrados.empty()) {
    TIniFile(caminho_, true).SetText(ini.Text());
    for (const std::string& m : cifrados) log(m);
  }
  // E.g. a stored TimeOut of 500 reads as 1000, and 2000000 as 999999.
  campos.seTimeOut = std::clamp(campos.seTimeOut, kTimeOutMinimo, kTimeOutMaximo);
  return campos;
}

std::string ArquivoConfiguracao::VerificarSenhasCifradas() const {
  if (!FileExists(caminho_)) return {};
  ExigirLeitura(caminho_);
  const TMemIniFile ini(caminho_);
  const auto cifrados = Cifrados(ini);
  // Nothing sealed: nothing to check, and the key file is not looked at.
  if (cifrados.empty()) return {};
  SecretBox::KeyFileProblem problema = SecretBox::KeyFileProblem::kNotAKey;
  std::string por_que;
  const std::optional<SecretBox> caixa =
      SecretBox::FromExistingKeyFile(arquivo_chave_, problema, por_que);
  std::vector<std::string> fechadas;
  // Each sealed value is tried on its own; with no key, every one is listed.
  for (const auto& [c, guardado] : cifrados)
    if (!caixa || !caixa->Open(guardado, SecretBox::SettingBinding(c->secao, c->nome)))
      fechadas.push_back(Rotulo(*c));
  if (fechadas.empty()) return {};
  return MensagemSenhasFechadas(fechadas, caminho_, arquivo_chave_,
                                caixa ? SecretBox::KeyFileProblem::kNotAKey : problema, por_que);
}

void ArquivoConfiguracao::gravaIni(const CamposConfiguracao& campos) const {
  // A sealed value that does not open read as empty: a save that leaves it
  // empty keeps it (the database's has no field in the window), and a new
  // key is never made while one stays.
  SecretBox::KeyFileProblem problema = SecretBox::KeyFileProblem::kNotAKey;
  std::string por_que;
  std::optional<SecretBox> existente =
      SecretBox::FromExistingKeyFile(arquivo_chave_, problema, por_que);
  // mantidos: sealed values left untouched on write, being empty in campos and not opening with
  // the existing key.
  std::set<const Chave*> mantidos;
  std::vector<std::string> rotulos;
  if (FileExists(caminho_)) {
    ExigirLeitura(caminho_);
    for (const auto& [c, guardado] : Cifrados(TMemIniFile(caminho_))) {
      // A non-empty field is written anew, so its stored sealed text need not be kept.
      if (!(campos.*std::get<std::string C::*>(c->membro)).empty()) continue;
      if (existente && existente->Open(guardado, SecretBox::SettingBinding(c->secao, c->nome)))
        continue;
      mantidos.insert(c);
      rotulos.push_back(Rotulo(*c));
    }
  }
  // Raised only when values would be kept while the key is missing or another user's, since
  // FromKeyFile would create or replace it and the kept values would never open again.
  if (!existente &&
      (problema == SecretBox::KeyFileProblem::kMissing ||
       problema == SecretBox::KeyFileProblem::kForeign) &&
      !rotulos.empty())
    throw Exception("Não foi possível proteger as senhas da configuração: " +
                    MensagemSenhasFechadas(rotulos, caminho_, arquivo_chave_, problema, por_que));
  // A key that cannot be had, or whose name is not durable, fails before
  // anything is written; another user's, with which nothing kept is
  // sealed, gives its place to the program's own.
  const SecretBox caixa = [&] {
    try {
      std::string trocada;
      SecretBox nova = SecretBox::FromKeyFile(arquivo_chave_, &trocada);
      if (!trocada.empty() && log_) log_(MensagemChaveTrocada(arquivo_chave_, trocada));
      return nova;
    } catch (const ESecretBox& e) {
      throw Exception("Não foi possível proteger as senhas da configuração: " + e.Message());
    }
  }();
  // The file is narrowed to its owner before any secret is written into it.
  NarrowToOwner(caminho_);
  // Writes through at each call, so a failure midway leaves the earlier keys written.
  TIniFile ini(caminho_, true);
  for (const Chave& c : kChaves) {
    if (auto* m = std::get_if<int C::*>(&c.membro)) {
      ini.WriteInteger(c.secao, c.nome, campos.*(*m));
    } else if (auto* b = std::get_if<bool C::*>(&c.membro)) {
      ini.WriteBool(c.secao, c.nome, campos.*(*b));
    } else if (auto* l = std::get_if<std::vector<std::string> C::*>(&c.membro)) {
      ini.WriteString(c.secao, c.nome, MensagemParaIni(campos.*(*l)));
    } else if (!mantidos.count(&c)) {
      const std::string& valor = campos.*std::get<std::string C::*>(c.membro);
      ini.WriteString(c.secao, c.nome,
                      c.segredo && !valor.empty()
                          ? caixa.Seal(valor, SecretBox::SettingBinding(c.secao, c.nome))
                          : valor);
    }
  }
}

// E.g. the lines {"Oi"} become "Oi\r\n", the bytes 4F 69 0D 0A, stored as "4F690D0A".
std::string MensagemParaIni(const std::vector<std::string>& linhas) {
  std::string texto;
  for (const std::string& l : linhas) texto += l + "\r\n";
  return BytesToHex(Utf8ToWindows1252(texto));
}

// The reverse: hex to bytes, Windows-1252 to UTF-8, then split into lines by TStringList.
std::vector<std::string> MensagemDoIni(std::string_view hex) {
  TStringList l;
  l.SetText(Windows1252ToUtf8(HexToBytes(hex)));
  return l.Lines();
}

std::vector<std::string> carregaCidades(const std::string& pasta) {
  std::vector<std::string> cidades;
  const std::string arquivo = PathJoin(pasta, "Cidades.ini");
  if (!FileExists(arquivo)) return cidades;
  TMemIniFile ini(arquivo);
  for (const std::string& secao : ini.ReadSections()) {
    int codigo = 0;
    // The whole section name must parse as the integer: "123" passes, while "12a", "0", "-1" and
    // an overflowing number are skipped.
    const auto [fim, erro] = std::from_chars(secao.data(), secao.data() + secao.size(), codigo);
    if (erro != std::errc() || fim != secao.data() + secao.size() || codigo <= 0) continue;
    // E.g. section "123" with Nome "X" and UF "SP" gives "X/123/SP".
    cidades.push_back(ini.ReadString(secao, "Nome", "") + "/" + secao + "/" +
                      ini.ReadString(secao, "UF", ""));
  }
  // Sorts ignoring case, then compares exactly, so entries that differ only in case keep a fixed
  // order.
  std::sort(cidades.begin(), cidades.end(), [](const std::string& a, const std::string& b) {
    const std::string ua = UpperCase(a), ub = UpperCase(b);
    return ua != ub ? ua < ub : a < b;
  });
  return cidades;
}

CidadeEscolhida cbCidadesChange(std::string_view texto) {
  // Positions as the window's text functions count them: from 1, a start
  // before the text taken as its first character.
  const auto copia = [&](long inicio, long quantos) -> std::string {
    if (inicio < 1) inicio = 1;
    if (quantos <= 0) return {};
    return Utf8Substr(texto, static_cast<size_t>(inicio - 1), static_cast<size_t>(quantos));
  };
  const long n = static_cast<long>(Utf8Length(Trim(texto)));
  // Counts from the end: for "Cidade/1234567/SP", n is 17, giving copia(1,6) "Cidade", copia(8,7)
  // "1234567" and copia(16,2) "SP"; a text shorter than 12 gives an empty name.
  return {copia(1, n - 11), copia(n - 9, 7), copia(n - 1, 2)};
}

}  // namespace vorn
