#ifndef VORN_FRAMEWORK_VORN_INTEGRADOR_H_
#define VORN_FRAMEWORK_VORN_INTEGRADOR_H_

#include <string>

#include "platform/base/component.h"
#include "platform/base/string_list.h"

namespace vorn {

// The fiscal integrator component: relays a request to an outside
// integrator program and splits that program's answer into fields. The
// document component only links to one; none is linked by default, and a
// concrete integrator derives from this class.
class TVornIntegrador : public TVornComponent {
 public:
  const char* ClassName() const override { return "TVornIntegrador"; }

  // The request's parameters as "name=value" lines.
  TStringList& Parametros() { return parametros_; }
  // The answer fields of the last Enviar, in the order the program gave them.
  const TStringList& Respostas() const { return respostas_; }

  // Forgets the command state: parameters and answer fields.
  virtual void Clear() {
    parametros_.Clear();
    respostas_.Clear();
  }
  // Runs the request and fills Respostas; returns the raw answer.
  virtual std::string Enviar(bool adicionar_numero_sessao) = 0;

 protected:
  TStringList parametros_;
  TStringList respostas_;
};

}  // namespace vorn

#endif  // VORN_FRAMEWORK_VORN_INTEGRADOR_H_
