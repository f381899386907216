#ifndef VORN_NFSE_MODEL_PNFS_NAMESPACES_H_
#define VORN_NFSE_MODEL_PNFS_NAMESPACES_H_

#include <string_view>

namespace vorn {

// Namespaces and hosts the requests name by their role.

// W3C namespaces.
inline constexpr std::string_view kNamespaceXmlSchema = "http://www.w3.org/2001/XMLSchema";
inline constexpr std::string_view kNamespaceXmlSchemaInstance =
    "http://www.w3.org/2001/XMLSchema-instance";
inline constexpr std::string_view kNamespaceXmlDSig = "http://www.w3.org/2000/09/xmldsig#";
inline constexpr std::string_view kNamespaceSoapEncoding =
    "http://schemas.xmlsoap.org/soap/encoding/";

// Namespace of the national ABRASF schema. Some ABRASF 2 providers declare it
// on their declaration group, and answers carry it as a default namespace
// that the answer clean-up removes.
inline constexpr std::string_view kNamespaceAbrasfNacional = "http://www.abrasf.org.br/nfse.xsd";
// The same written with one slash after "http:", as DSFSJC's cancellation
// declares it.
inline constexpr std::string_view kNamespaceAbrasfNacionalBarraUnica =
    "http:/www.abrasf.org.br/nfse.xsd";
// Namespace of the ABRASF 1 schema.
inline constexpr std::string_view kNamespaceAbrasfV1 =
    "http://www.abrasf.org.br/ABRASF/arquivos/nfse.xsd";
// ISSNET's complex-types namespace.
inline constexpr std::string_view kNamespaceIssNetTiposComplexos =
    "http://www.issnetonline.com.br/webserviceabrasf/vsd/tipos_complexos.xsd";

// Providers' own namespaces and hosts. They belong to each provider's
// definition and schemas, which we do not hold: they stay empty until a
// provider is set up. An empty host replaces nothing.
inline constexpr std::string_view kNamespaceIssDSFTipos = "";
inline constexpr std::string_view kNamespaceIssDSFLote = "";
inline constexpr std::string_view kPastaSchemasIssDSF = "";
inline constexpr std::string_view kNamespaceNFSeBrasilRps = "";
inline constexpr std::string_view kNamespaceEquiplano = "";
inline constexpr std::string_view kNamespaceEquiplanoServico = "";
inline constexpr std::string_view kNamespaceSP = "";
inline constexpr std::string_view kNamespaceNotaBlu = "";
inline constexpr std::string_view kNamespaceIssNetCancelamento = "";
inline constexpr std::string_view kNamespaceIssNetTiposSimples = "";
inline constexpr std::string_view kNamespaceGinfesCancelamento = "";
inline constexpr std::string_view kNamespaceGinfesTipos = "";
inline constexpr std::string_view kNamespaceCTALote = "";
inline constexpr std::string_view kNamespaceCTATipos = "";
inline constexpr std::string_view kPastaSchemasCTA = "";
// Recife's own location of its version 1 schema (not published here).
inline constexpr std::string_view kSchemaLocationRecifeV1 = "";
inline constexpr std::string_view kHostTinusProducao = "";
inline constexpr std::string_view kHostTinusHomologacao = "";
inline constexpr std::string_view kHostGenerico = "";
inline constexpr std::string_view kHostEReceitaProducao = "";
inline constexpr std::string_view kHostEReceitaHomologacao = "";

}  // namespace vorn

#endif  // VORN_NFSE_MODEL_PNFS_NAMESPACES_H_
