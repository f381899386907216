#ifndef VORN_FRAMEWORK_PCN_GERADOR_H_
#define VORN_FRAMEWORK_PCN_GERADOR_H_

#include <string>

#include "framework/pcn_conversao.h"
#include "framework/pcn_valor.h"
#include "platform/base/string_list.h"

namespace vorn {

// Options of the XML writer; the defaults are those every document starts
// with.
struct TGeradorOpcoes {
  char DecimalChar = '.';
  // Fields are checked and alerted but not written; group tags still are.
  bool SomenteValidar = false;
  // Indent elements and end each with CR LF.
  bool IdentarXML = false;
  bool RetirarEspacos = true;
  bool RetirarAcentos = true;
  int TamanhoIdentacao = 3;
  // A decimal without fractional part is written as an integer.
  bool SuprimirDecimais = false;
  // A required empty element is written as <TAG/>.
  bool TagVaziaNoFormatoResumido = true;
  std::string FormatoAlerta = "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.";
  // Kept for the exchange template; fields always replace line breaks by ";".
  std::string QuebraLinha;
};

// Writes an XML document element by element, formatting each field by its
// TpcnTipoCampo and checking its occurrence and length rules. It never
// refuses a value: every broken rule becomes a line of ListaDeAlertas and the
// element is written anyway, so a document counts as good only when the list
// is still empty at the end.
//
// Beside the XML it can fill a fixed-layout text from LayoutArquivoTXT; with
// an empty layout (the usual case) that part only tracks IDNivel.
class TGerador {
 public:
  TGerador() = default;

  std::string ArquivoFormatoXML;
  std::string ArquivoFormatoTXT;
  TStringList LayoutArquivoTXT;
  TStringList ListaDeAlertas;
  std::string IDNivel;
  TGeradorOpcoes Opcoes;
  // Namespace prefix with its ":", put before tags by wCampoNFSe and
  // wGrupoNFSe.
  std::string Prefixo;
  // "|"-lists (see TagNaLista) of group tags that stay out of the alert tag
  // path, and of group tags written one level further left.
  std::string FIgnorarTagNivel;
  std::string FIgnorarTagIdentacao;

  // Opens (TAG without "<" and ">", attributes allowed) or closes (TAG
  // starting with "/") a group. ID is the record id of the TXT layout.
  void wGrupo(const std::string& TAG, const std::string& ID = "", bool Identar = true);
  void wGrupoNFSe(const std::string& TAG, const std::string& ID = "", bool Identar = true);

  // Writes one field element. ocorrencias: 1 required, 0 optional, any other
  // value optional but a zero number still counts as a value. min and max
  // count code points before XML escaping. A date or time value that cannot
  // be converted raises EConvertError and writes nothing. A Segredo field
  // (a password, an access key) shows "***" instead of its value in its
  // alert; the XML is the same.
  void wCampo(TpcnTipoCampo Tipo, const std::string& ID, const std::string& TAG, int min, int max,
              int ocorrencias, const TValorCampo& valor, const std::string& Descricao = "",
              bool ParseTextoXML = true, const std::string& Atributo = "", bool Segredo = false);
  void wCampoNFSe(TpcnTipoCampo Tipo, const std::string& ID, const std::string& TAG, int min,
                  int max, int ocorrencias, const TValorCampo& valor,
                  const std::string& Descricao = "", bool ParseTextoXML = true,
                  const std::string& Atributo = "", bool Segredo = false);

  // A CPF element for 1 to 11 digits, a CNPJ element otherwise.
  void wCampoCNPJCPF(const std::string& ID1, const std::string& ID2, const std::string& CNPJCPF,
                     bool obrigatorio = true, bool PreencheZeros = true);
  // The Brazilian form for cPais 1058, an empty element for any other country.
  void wCampoCNPJ(const std::string& ID, const std::string& CNPJ, int cPais, bool obrigatorio);
  void wCampoCPF(const std::string& ID, const std::string& CPF, int cPais, bool obrigatorio);

  // Records Alerta through Opcoes.FormatoAlerta; a blank Alerta records
  // nothing.
  void wAlerta(const std::string& ID, const std::string& TAG, const std::string& Descricao,
               const std::string& Alerta);
  void wTexto(const std::string& Texto);

  // Saves the XML or the TXT text in Windows-1252 with a final CR LF.
  // Raises EFileError when the file cannot be written.
  bool SalvarArquivo(const std::string& CaminhoArquivo,
                     TpcnFormatoGravacao FormatoGravacao = TpcnFormatoGravacao::fgXML);

  // TXT layout operations.
  void gtNivel(const std::string& ID);
  void gtCampo(const std::string& Tag, const std::string& ConteudoProcessado);
  void gtAjustarRegistros(const std::string& ID);

  // The chain of open groups shown by %TAGNIVEL%.
  const std::string& TagNivel() const { return tag_nivel_; }

 private:
  std::string Identacao() const;

  std::string tag_nivel_;
  int nivel_identacao_ = 0;
};

}  // namespace vorn

#endif  // VORN_FRAMEWORK_PCN_GERADOR_H_
