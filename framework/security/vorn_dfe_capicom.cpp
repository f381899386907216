/*
 * Loads the certificate for cryCapicom in two steps: first through TDFeWinCrypt's own load, then
 * as a CAPICOM certificate, found by serial number in the configured store or read from a PFX
 * file. Its data then overwrites most of FDadosCertificado. The certificate is finally added to a
 * fresh read-only memory store that Store() exposes. FCertificadoLido is false while loading and
 * set true only at the end, so any throw leaves it false.
 */
#include "framework/security/vorn_dfe_capicom.h"

#include "framework/vorn_dfe_exception.h"
#include "framework/vorn_dfe_ssl.h"
#include "platform/base/text.h"
#include "platform/com/com.h"

namespace vorn {

namespace capicom = platform::capicom;

namespace {

// OID searched for in the formatted extension text to find the holder's CNPJ entry.
constexpr char kOidCNPJ[] = "2.16.76.1.3.3";

// The store location's ordinal is handed to CAPICOM unchanged as its location code.
int LocalDoStore(TSSLStoreLocation location) { return Ordinal(location); }

// Digits among the bytes written in hexadecimal after the first "=" of the
// line; a value that is not hexadecimal reads as a single blank.
std::string DigitosDoValor(const std::string& linha) {
  // Everything after the first "=", with spaces removed, is decoded as hex, and only the bytes
  // that are ASCII digits are kept. For example, "x=31 2D 32" decodes to "1-2" and gives "12".
  const size_t igual = linha.find('=');
  std::string hexa;
  if (igual != std::string::npos) {
    for (char c : linha.substr(igual + 1)) {
      if (c != ' ') hexa += c;
    }
  }
  Bytes bytes;
  try {
    bytes = HexToBytes(hexa);
  } catch (const EConvertError&) {
    // A value that is not hex becomes one blank byte, which holds no digit, so the result is
    // empty.
    bytes.assign(1, ' ');
  }
  std::string digitos;
  for (char c : bytes) {
    if (c >= '0' && c <= '9') digitos += c;
  }
  return digitos;
}

}  // namespace

void RegistrarDFeCapicom() {
  RegistrarClasseCrypt(TSSLCryptLib::cryCapicom, &CriarInstancia<TDFeSSLCryptClass, TDFeCapicom>);
}

TDFeCapicom::TDFeCapicom(TDFeSSL* ADFeSSL) : TDFeWinCrypt(ADFeSSL) {}

TDFeCapicom::~TDFeCapicom() {
  try {
    TDFeCapicom::DescarregarCertificado();
  } catch (...) {
    // Nothing may leave a destructor.
  }
}

void TDFeCapicom::CarregarCertificado() {
  TDFeWinCrypt::CarregarCertificado();
  FCertificadoLido = false;

  // COM stays initialised for the lifetime of this object, that is, for this method only.
  platform::ComInitializacao com;
  if (com.Resultado() == platform::E_FAIL) {
    throw EVornDFeException("Erro ao inicializar biblioteca COM");
  }
  const int local = LocalDoStore(FpDFeSSL->StoreLocation());
  // Order of preference: serial number first, then PFX file. PFX bytes alone are refused, and with
  // none of the three set the serial number is reported as missing.
  if (!FpDFeSSL->NumeroSerie().empty()) {
    auto store = capicom::Store::Create();
    try {
      store->Open(local, FpDFeSSL->StoreName(), capicom::kStoreOpenReadOnly);
      FCertificado.reset();
      auto certificados = store->GetCertificates();
      // CAPICOM collections are 1-based. The first serial match wins; no match leaves FCertificado
      // null, which the check after the branches reports.
      for (int i = 1; i <= certificados->Count(); ++i) {
        capicom::CertificatePtr c = certificados->Item(i);
        if (c->SerialNumber() == FpDFeSSL->NumeroSerie()) {
          FCertificado = c;
          break;
        }
      }
    } catch (...) {
      // The store is closed on both the failing and the normal path, and the error is rethrown
      // unchanged.
      store->Close();
      throw;
    }
    store->Close();
  } else if (!FpDFeSSL->ArquivoPFX().empty()) {
    FCertificado = capicom::Certificate::Create();
    // The key goes into the machine key set for slLocalMachine and into the user key set
    // otherwise.
    FCertificado->Load(FpDFeSSL->ArquivoPFX(), FpDFeSSL->Senha(), capicom::kKeyStorageDefault,
                       FpDFeSSL->StoreLocation() == TSSLStoreLocation::slLocalMachine
                           ? capicom::kLocalMachineKey
                           : capicom::kCurrentUserKey);
  } else if (FpDFeSSL->DadosPFX().empty()) {
    throw EVornDFeException("Número de Série do Certificado Digital não especificado !");
  } else {
    throw EVornDFeException(
        "TDFeCapicom não suporta carga de Certificado por DadosPFX.\r\n"
        "Utilize \"NumeroSerie\" ou \"ArquivoPFX\"");
  }
  if (!FCertificado) throw EVornDFeException("Certificado Digital não encontrado!");

  // ThumbPrint and DERBase64 stay as the store layer read them.
  FDadosCertificado.SetNumeroSerie(FCertificado->SerialNumber());
  FDadosCertificado.SetSubjectName(FCertificado->SubjectName());
  // The CNPJ is taken from the extensions only when the WinCrypt load left it empty.
  if (FDadosCertificado.CNPJ().empty()) FDadosCertificado.SetCNPJ(CNPJDasExtensoesCapicom());
  FDadosCertificado.SetDataVenc(FCertificado->ValidToDate());
  FDadosCertificado.SetIssuerName(FCertificado->IssuerName());
  // A certificate whose private key is on a hardware device counts as A3; every other certificate
  // counts as A1.
  FDadosCertificado.SetTipo(FCertificado->GetPrivateKey()->IsHardwareDevice()
                                ? TSSLTipoCertificado::tpcA3
                                : TSSLTipoCertificado::tpcA1);

  FCertStoreMem = capicom::Store::Create();
  FCertStoreMem->Open(capicom::kMemoryStore, "VornStore", capicom::kStoreOpenReadOnly);
  FCertStoreMem->Add(FCertificado);
  FCertificadoLido = true;
}

std::string TDFeCapicom::CNPJDasExtensoesCapicom() const {
  std::string resultado;
  if (!FCertificado) return resultado;
  auto extensoes = FCertificado->GetExtensions();
  // The loop stops at the first extension that yields a non-empty CNPJ. An extension holding the
  // OID whose value gives no digits does not stop the search.
  for (int i = 1; i <= extensoes->Count() && resultado.empty(); ++i) {
    const std::string texto = extensoes->Item(i)->GetEncodedData()->Format(true);
    if (texto.find(kOidCNPJ) == std::string::npos) continue;
    size_t inicio = 0;
    // Splits on '\n' and drops a trailing '\r'. Using "<=" lets a last line without a newline be
    // read.
    while (inicio <= texto.size()) {
      size_t fim = texto.find('\n', inicio);
      if (fim == std::string::npos) fim = texto.size();
      std::string linha = texto.substr(inicio, fim - inicio);
      if (!linha.empty() && linha.back() == '\r') linha.pop_back();
      if (linha.find(kOidCNPJ) != std::string::npos) {
        resultado = DigitosDoValor(linha);
        break;
      }
      inicio = fim + 1;
    }
  }
  return resultado;
}

void TDFeCapicom::DescarregarCertificado() {
  TDFeWinCrypt::DescarregarCertificado();
  FCertificado.reset();
  // The memory store is closed before it is released.
  if (FCertStoreMem) {
    FCertStoreMem->Close();
    FCertStoreMem.reset();
  }
}

std::string TDFeCapicom::SelecionarCertificado() {
  auto store = capicom::Store::Create();
  store->Open(LocalDoStore(FpDFeSSL->StoreLocation()), FpDFeSSL->StoreName(),
              capicom::kStoreOpenReadOnly);
  auto escolha = store->GetCertificates()->Select(
      "Certificado(s) Digital(is) disponível(is)",
      "Selecione o Certificado Digital para uso no aplicativo", false);
  // An empty or cancelled selection returns "" and leaves NumeroSerie unchanged.
  if (escolha->Count() == 0) return "";
  // The chosen serial is stored and loaded through the normal path. The result is the serial as
  // the loaded certificate reports it.
  FpDFeSSL->SetNumeroSerie(escolha->Item(1)->SerialNumber());
  CarregarCertificado();
  return FDadosCertificado.NumeroSerie();
}

}  // namespace vorn
