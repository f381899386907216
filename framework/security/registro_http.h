#ifndef VORN_FRAMEWORK_SECURITY_REGISTRO_HTTP_H_
#define VORN_FRAMEWORK_SECURITY_REGISTRO_HTTP_H_

namespace vorn {

// Makes every facade create TDFeHttpWinHttp for httpWinINet and httpWinHttp
// and TDFeHttpIndy for httpIndy. Call once at start-up, before a facade
// selects them; calling again does no harm.
void RegistrarBibliotecasHttp();

}  // namespace vorn

#endif  // VORN_FRAMEWORK_SECURITY_REGISTRO_HTTP_H_
