// Folder getters and the folder builder of the configuration tree.

#include <cstdio>

#include "framework/vorn_dfe_configuracoes.h"
#include "framework/vorn_dfe_exception.h"
#include "platform/base/files.h"
#include "platform/base/text.h"

namespace vorn {

namespace {

// Adds a folder part: P trimmed, a "/" unless empty or already there, then X.
void Acrescentar(std::string& p, const std::string& x) { p = IncludeTrailingSlash(Trim(p)) + x; }

// Keeps only ASCII letters and digits: "João & Cia" becomes "JooCia", with accented bytes dropped.
std::string SoLetrasEDigitos(const std::string& texto) {
  std::string d;
  for (char c : texto)
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) d += c;
  return d;
}

// "%0*d" pads to the given width: (7, 2) gives "07" and (5, 4) gives "0005", while a wider value
// such as (123, 2) stays "123".
std::string ZerosAEsquerda(int valor, int largura) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*d", largura, valor);
  return buf;
}

// A failed creation shows when the folder is used; only a missing path is an
// error here.
void CriarPastaSeFaltar(const std::string& pasta) {
  // Throws on an empty path; the result of ForceDirectories is not checked.
  if (pasta.empty()) throw EVornDFeException("Pasta para salvar os arquivos não informada.");
  if (!DirectoryExists(pasta)) ForceDirectories(pasta);
}

}  // namespace

// An empty field gets ProgramFolder()/name, but only when the tree has an owner; without one it
// stays empty. The trimmed, slash-ended result is stored back into the field.
std::string TArquivosConf::DefaultFolder(std::string& field, const char* name) const {
  if (field.empty() && fpConfiguracoes->Owner()) field = PathJoin(ProgramFolder(), name);
  field = IncludeTrailingSlash(Trim(field));
  return field;
}

std::string TArquivosConf::PathSalvar() const { return DefaultFolder(FPathSalvar, "Docs"); }

std::string TArquivosConf::PathSchemas() const { return DefaultFolder(FPathSchemas, "Schemas"); }

// The default is ProgramFolder()/<ResourceName>.ini, filled only when there is an owner; it is
// neither trimmed nor given a slash.
std::string TArquivosConf::IniServicos() const {
  if (FIniServicos.empty() && fpConfiguracoes->Owner())
    FIniServicos =
        PathJoin(ProgramFolder(), fpConfiguracoes->WebServices().ResourceName() + ".ini");
  return FIniServicos;
}

std::string TArquivosConf::GetPath(const std::string& APath, const std::string& ALiteral,
                                   const std::string& CNPJ, TDateTime Data,
                                   const std::string& ModeloDescr) {
  // An empty APath falls back to PathSalvar(), which may itself be empty when there is no owner.
  std::string p = APath.empty() ? PathSalvar() : APath;

  // Filled once from the flags; from then on the list decides.
  if (FOrdenacaoPath.Count() == 0) {
    // Example: with CNPJ and Ano on, the list becomes [opCNPJ, opData]. After that, changing the
    // flags does not alter the list, but opData still checks the Ano, Mes and Dia flags each time.
    if (FSepararPorCNPJ) FOrdenacaoPath.Add().SetItem(TTagOrdenacaoPath::opCNPJ);
    if (FSepararPorModelo) FOrdenacaoPath.Add().SetItem(TTagOrdenacaoPath::opModelo);
    if (FSepararPorAno || FSepararPorMes || FSepararPorDia)
      FOrdenacaoPath.Add().SetItem(TTagOrdenacaoPath::opData);
    if (FAdicionarLiteral) FOrdenacaoPath.Add().SetItem(TTagOrdenacaoPath::opLiteral);
  }

  TConfiguracoesOwner* owner = fpConfiguracoes->Owner();
  const int n = FOrdenacaoPath.Count();
  for (int i = 0; i < n; ++i) {
    switch (FOrdenacaoPath.Items(i).Item()) {
      case TTagOrdenacaoPath::opNenhum:
        break;
      case TTagOrdenacaoPath::opCNPJ: {
        // With no digits given, the certificate's CNPJ is used; if both are empty, no level is
        // added.
        std::string d = SomenteDigitos(CNPJ);
        if (d.empty() && owner) d = SomenteDigitos(owner->SSLCertCNPJ());
        if (!d.empty()) Acrescentar(p, d);
        break;
      }
      case TTagOrdenacaoPath::opModelo: {
        std::string m = ModeloDescr;
        if (m.empty() && owner) m = owner->GetNomeModeloDFe();
        // An empty model name still goes through Acrescentar and adds only a "/".
        Acrescentar(p, m);
        break;
      }
      case TTagOrdenacaoPath::opData: {
        // A zero date means the current moment.
        const TDateTime d = Data.IsZero() ? Now() : Data;
        int ano = 0, mes = 0, dia = 0;
        d.DecodeDate(ano, mes, dia);
        const std::string a = ZerosAEsquerda(ano, 4);
        const std::string m = ZerosAEsquerda(mes, 2);
        if (FSepararPorAno) Acrescentar(p, a);
        // With the year folder off, year and month are joined into one six-digit segment.
        if (FSepararPorMes) Acrescentar(p, FSepararPorAno ? m : a + m);
        // The day is added only together with the month; Dia with only Ano yields just the year
        // folder.
        if (FSepararPorMes && FSepararPorDia) Acrescentar(p, ZerosAEsquerda(dia, 2));
        break;
      }
      case TTagOrdenacaoPath::opLiteral:
        // The literal is skipped when p already ends with it: ".../Down" with literal "Down" is
        // not doubled.
        if (!ALiteral.empty() &&
            !(p.size() >= ALiteral.size() &&
              p.compare(p.size() - ALiteral.size(), ALiteral.size(), ALiteral) == 0))
          Acrescentar(p, ALiteral);
        break;
    }
  }

  // Created before returning; an empty result throws.
  CriarPastaSeFaltar(p);
  return p;
}

std::string TArquivosConf::GetPathDownload(const std::string& xNome, const std::string& CNPJ,
                                           TDateTime Data) {
  // The default is stored, so later calls keep this folder even if PathSalvar changes.
  if (FDownloadDFe.PathDownload().empty()) FDownloadDFe.SetPathDownload(PathSalvar());
  std::string base = FDownloadDFe.PathDownload();
  // A name with no ASCII letters or digits gives an empty segment, so only a "/" is added.
  if (FDownloadDFe.SepararPorNome() && !xNome.empty()) Acrescentar(base, SoLetrasEDigitos(xNome));
  // There is no model description, so opModelo uses the owner's model name.
  return GetPath(base, "Down", CNPJ, Data, "");
}

std::string TArquivosConf::GetPathDownloadEvento(TpcnTpEvento tipoEvento, const std::string& xNome,
                                                 const std::string& CNPJ, TDateTime Data) {
  if (FDownloadDFe.PathDownload().empty()) FDownloadDFe.SetPathDownload(PathSalvar());
  std::string base = FDownloadDFe.PathDownload();
  if (FDownloadDFe.SepararPorNome() && !xNome.empty()) Acrescentar(base, SoLetrasEDigitos(xNome));
  // The event type goes below the path GetPath built, and only when AdicionarLiteral is on.
  std::string p = GetPath(base, "Evento", CNPJ, Data, "");
  if (FAdicionarLiteral) Acrescentar(p, TipoEventoParaTexto(tipoEvento));
  // Called again because the event-type folder is a new level that GetPath did not create.
  CriarPastaSeFaltar(p);
  return p;
}

}  // namespace vorn
