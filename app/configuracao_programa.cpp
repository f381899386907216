#include "app/configuracao_programa.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>
#include <variant>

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

std::optional<SecretBox> Caixa(const std::string& arquivo_chave) {
  try {
    return SecretBox::FromKeyFile(arquivo_chave);
  } catch (const ESecretBox&) {
    return std::nullopt;
  }
}

std::string Rotulo(const Chave& c) {
  return "\"" + std::string(c.nome) + "\" da seção \"" + c.secao + "\"";
}

}  // namespace

ArquivoConfiguracao::ArquivoConfiguracao(std::string caminho, std::string arquivo_chave, Log log)
    : caminho_(std::move(caminho)),
      arquivo_chave_(std::move(arquivo_chave)),
      log_(std::move(log)) {}

std::string ArquivoConfiguracao::CaminhoPadrao() {
  return PathJoin(ProgramFolder(), ExtractFileName(ProgramFileName()) + ".ini");
}

CamposConfiguracao ArquivoConfiguracao::leIni() const {
  CamposConfiguracao campos;
  if (!FileExists(caminho_)) return campos;
  NarrowToOwner(caminho_);
  TIniFile ini(caminho_, true);
  const auto log = [this](const std::string& m) {
    if (log_) log_(m);
  };
  std::optional<SecretBox> caixa;
  bool caixa_buscada = false;
  const auto caixa_ok = [&]() -> const SecretBox* {
    if (!caixa_buscada) caixa = Caixa(arquivo_chave_), caixa_buscada = true;
    return caixa ? &*caixa : nullptr;
  };

  for (const char* secao : kOrdemLeitura) {
    for (const Chave& c : kChaves) {
      if (std::string_view(c.secao) != secao) continue;
      if (auto* m = std::get_if<int C::*>(&c.membro)) {
        campos.*(*m) = ini.ReadInteger(c.secao, c.nome, campos.*(*m));
      } else if (auto* b = std::get_if<bool C::*>(&c.membro)) {
        campos.*(*b) = ini.ReadBool(c.secao, c.nome, campos.*(*b));
      } else if (auto* l = std::get_if<std::vector<std::string> C::*>(&c.membro)) {
        try {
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
        if (!ini.ValueExists(c.secao, c.nome)) continue;
        const std::string guardado = ini.ReadString(c.secao, c.nome, "");
        campo.clear();
        if (guardado.empty()) continue;
        const SecretBox* box = caixa_ok();
        if (SecretBox::IsSealedForm(guardado)) {
          std::optional<Bytes> aberto;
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
        ini.WriteString(c.secao, c.nome,
                        box->Seal(guardado, SecretBox::SettingBinding(c.secao, c.nome)));
        log("Configuração: " + Rotulo(c) + " estava em texto aberto; gravado cifrado");
      }
    }
  }
  campos.seTimeOut = std::clamp(campos.seTimeOut, kTimeOutMinimo, kTimeOutMaximo);
  return campos;
}

void ArquivoConfiguracao::gravaIni(const CamposConfiguracao& campos) const {
  // A key that cannot be had fails before anything is written.
  const SecretBox caixa = [&] {
    try {
      return SecretBox::FromKeyFile(arquivo_chave_);
    } catch (const ESecretBox& e) {
      throw Exception("Não foi possível proteger as senhas da configuração: " + e.Message());
    }
  }();
  NarrowToOwner(caminho_);
  TIniFile ini(caminho_, true);
  for (const Chave& c : kChaves) {
    if (auto* m = std::get_if<int C::*>(&c.membro)) {
      ini.WriteInteger(c.secao, c.nome, campos.*(*m));
    } else if (auto* b = std::get_if<bool C::*>(&c.membro)) {
      ini.WriteBool(c.secao, c.nome, campos.*(*b));
    } else if (auto* l = std::get_if<std::vector<std::string> C::*>(&c.membro)) {
      ini.WriteString(c.secao, c.nome, MensagemParaIni(campos.*(*l)));
    } else {
      const std::string& valor = campos.*std::get<std::string C::*>(c.membro);
      ini.WriteString(c.secao, c.nome,
                      c.segredo && !valor.empty()
                          ? caixa.Seal(valor, SecretBox::SettingBinding(c.secao, c.nome))
                          : valor);
    }
  }
}

std::string MensagemParaIni(const std::vector<std::string>& linhas) {
  std::string texto;
  for (const std::string& l : linhas) texto += l + "\r\n";
  return BytesToHex(Utf8ToWindows1252(texto));
}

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
    const auto [fim, erro] = std::from_chars(secao.data(), secao.data() + secao.size(), codigo);
    if (erro != std::errc() || fim != secao.data() + secao.size() || codigo <= 0) continue;
    cidades.push_back(ini.ReadString(secao, "Nome", "") + "/" + secao + "/" +
                      ini.ReadString(secao, "UF", ""));
  }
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
  return {copia(1, n - 11), copia(n - 9, 7), copia(n - 1, 2)};
}

}  // namespace vorn
