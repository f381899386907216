#ifndef VORN_PLATFORM_BASE_COMPONENT_H_
#define VORN_PLATFORM_BASE_COMPONENT_H_

#include <vector>

namespace vorn {

enum class TOperation { opInsert, opRemove };

// Base of the components that link to one another without owning each
// other (a document component and its mail or integrator component). A
// component that asked for free notification of another is told through
// Notification when that other one goes away, so no link outlives its
// target. Registration is mutual, so either side may go first.
class TVornComponent {
 public:
  TVornComponent() = default;
  virtual ~TVornComponent();
  TVornComponent(const TVornComponent&) = delete;
  TVornComponent& operator=(const TVornComponent&) = delete;

  virtual const char* ClassName() const { return "TVornComponent"; }

  // `component` will be told (opRemove) when this component is destroyed.
  void FreeNotification(TVornComponent* component);
  void RemoveFreeNotification(TVornComponent* component);

  // Called with opRemove when a component this one registered with is
  // being destroyed.
  virtual void Notification(TVornComponent* component, TOperation operation);

 private:
  std::vector<TVornComponent*> free_notifies_;
};

}  // namespace vorn

#endif  // VORN_PLATFORM_BASE_COMPONENT_H_
