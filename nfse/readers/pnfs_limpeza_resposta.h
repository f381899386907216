#ifndef VORN_NFSE_READERS_PNFS_LIMPEZA_RESPOSTA_H_
#define VORN_NFSE_READERS_PNFS_LIMPEZA_RESPOSTA_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "nfse/model/pnfs_enumerados.h"
#include "platform/base/datetime.h"

namespace vorn {

// Text clean-up applied to municipal answers before they are read by tag
// name. Every function is pure: it returns a new text and never raises.
// Removals replace all occurrences, case-sensitively, left to right, without
// rescanning what a replacement produced.

// Drops the namespace prefix of every tag name, whatever the writer chose
// ("ns2:", "ns6:", "q1:", "tns:"): what stands before the name's first ":".
// A prefix the text declares for XML-DSig stays, and so do those of
// attributes, contents, declarations, comments and CDATA. Then
// the provider's own extra removals (CDATA wrappers and "R$" for
// NFSeBrasil and SigCorp; the letter pairs "tc" and "ts" in tag names for
// Governa).
std::string RemoverPrefixosXml(std::string_view xml, TnfseProvedor provedor);

// Drops every ` xml:lang="pt-BR"`. The provider does not change the result.
std::string RemoverAtributoXmlLang(std::string_view xml, TnfseProvedor provedor);

// Drops the seven known default-namespace declarations (blank included).
std::string RemoverDeclaracoesXmlns(std::string_view xml);

// Drops every run of blanks and carriage returns that follows a ">" or
// precedes a "<". Line feeds and tabs stay.
std::string RemoverEspacosEntreTags(std::string_view xml);

// The same three removals made in a text the caller owns, without a second
// copy of it: a 20 MB answer is cleaned up in its own memory.
void RemoverAtributoXmlLangNoLugar(std::string& xml);
void RemoverDeclaracoesXmlnsNoLugar(std::string& xml);
void RemoverEspacosEntreTagsNoLugar(std::string& xml);

// "1" when the text holds "<Cidade>", else "2".
std::string VersaoXmlPorConteudo(std::string_view xml);

// The long key of an invoice: state code (2), emission year and month (YYMM),
// CNPJ as given, model (2) and number (15). Numbers are left-padded with "0";
// a longer decimal text keeps its first characters.
std::string MontarChaveNFSe(int codigo_uf, std::string_view cnpj, int modelo,
                            TDateTime data_emissao, int64_t numero);

}  // namespace vorn

#endif  // VORN_NFSE_READERS_PNFS_LIMPEZA_RESPOSTA_H_
