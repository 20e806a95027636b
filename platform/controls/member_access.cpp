/*
 * Reaches properties and methods by name through Qt's meta-objects and turns refusals into thrown
 * Failures. Each access looks the member up, converts the values to the declared types, clears the
 * pending failure, runs the member and then throws whatever that member left pending. The pending
 * slot is the state shared between RaiseMemberFailure, which setters and methods call, and the
 * access functions that ran them. KindOf and ControlsOf answer separate questions about a
 * control's kind and a window's list.
 */
#include "platform/controls/member_access.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "platform/controls/filter_window.h"
#include "platform/failure.h"

namespace keyfade {
namespace {

// Only the members that the filter's own classes declare are reachable: their names start
// with a capital letter, Qt's own properties and methods (visible, geometry, close, ...)
// never do.
bool IsOwnMember(const char* name) { return name && name[0] >= 'A' && name[0] <= 'Z'; }

// One slot per thread, so a failure raised on one thread is not thrown by an access on another. It
// holds a single failure, not a queue.
std::optional<Failure>& Pending() {
  thread_local std::optional<Failure> pending;
  return pending;
}

// The failure is moved out and the slot emptied before the throw, so that the same failure cannot
// surface again in a later access.
void ThrowPending() {
  if (!Pending()) return;
  Failure failure = std::move(*Pending());
  Pending().reset();
  throw failure;
}

Failure NoObject(const char* name) {
  return Failure(failure::kNoSuchMember,
                 QStringLiteral("no object to reach the member %1 on").arg(QLatin1String(name)));
}

Failure NoMember(const QObject* object, const char* name) {
  return Failure(failure::kNoSuchMember,
                 QStringLiteral("%1 has no member %2")
                     .arg(QLatin1String(object->metaObject()->className()), QLatin1String(name)));
}

// Bool is not counted as integral, so each conversion decides for itself whether to take one.
bool IsIntegral(QMetaType::Type type) {
  switch (type) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
      return true;
    default:
      return false;
  }
}

// A whole number from a number or a numeric text: fractions round halves to even.
std::optional<std::int64_t> WholeNumberOf(const QVariant& value) {
  const auto type = static_cast<QMetaType::Type>(value.metaType().id());
  // Unsigned 64-bit values are checked before the cast, because one above the signed maximum would
  // otherwise turn negative.
  if (type == QMetaType::ULongLong || type == QMetaType::ULong) {
    const qulonglong u = value.toULongLong();
    if (u > static_cast<qulonglong>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (IsIntegral(type)) return value.toLongLong();
  if (type == QMetaType::Bool) return value.toBool() ? 1 : 0;
  double d = 0;
  if (type == QMetaType::Double || type == QMetaType::Float) {
    d = value.toDouble();
  } else if (type == QMetaType::QString) {
    bool ok = false;
    d = value.toString().trimmed().toDouble(&ok);
    if (!ok) return std::nullopt;
  } else {
    return std::nullopt;
  }
  // The limit of 9.0e18 lies below 2^63, about 9.22e18, so the cast to 64 bits stays in range.
  // Infinities and NaN are refused here as well.
  if (!std::isfinite(d) || std::fabs(d) > 9.0e18) return std::nullopt;
  // For example, 2.5 gives 2 and 3.5 gives 4.
  return static_cast<std::int64_t>(std::nearbyint(d));  // the default mode: halves to even
}

// The value converted to `target`, or nothing when it will not take it.
std::optional<QVariant> Converted(const QVariant& value, QMetaType target) {
  // An empty QVariant converts to nothing, whatever the target type is.
  if (!value.isValid()) return std::nullopt;
  if (value.metaType() == target) return value;
  const auto targetType = static_cast<QMetaType::Type>(target.id());
  if (targetType == QMetaType::Int) {
    const auto whole = WholeNumberOf(value);
    // The range is tested after rounding: 2147483647.4 becomes 2147483647 and is taken, while
    // 2147483647.5 becomes 2147483648 and is refused.
    if (!whole || *whole < std::numeric_limits<std::int32_t>::min() ||
        *whole > std::numeric_limits<std::int32_t>::max()) {
      return std::nullopt;
    }
    return QVariant(static_cast<int>(*whole));
  }
  if (targetType == QMetaType::Double || targetType == QMetaType::Float) {
    const auto type = static_cast<QMetaType::Type>(value.metaType().id());
    bool ok = IsIntegral(type) || type == QMetaType::Double || type == QMetaType::Float;
    double d = ok ? value.toDouble() : 0.0;
    // For text, ok is set by the parse, so text that is empty or not a number is refused rather
    // than read as 0. A Bool leaves ok false and is refused too.
    if (type == QMetaType::QString) d = value.toString().trimmed().toDouble(&ok);
    if (!ok) return std::nullopt;
    QVariant result(d);
    if (targetType == QMetaType::Float) result.convert(target);
    return result;
  }
  if (targetType == QMetaType::Bool) {
    const auto type = static_cast<QMetaType::Type>(value.metaType().id());
    if (IsIntegral(type) || type == QMetaType::Double) return QVariant(value.toDouble() != 0.0);
    if (type == QMetaType::QString) {
      // The words are matched in either case and with outer spaces removed; other text has to be a
      // number, so " True " and "2" both give true and "yes" is refused.
      const QString text = value.toString().trimmed().toLower();
      if (text == QLatin1String("true")) return QVariant(true);
      if (text == QLatin1String("false")) return QVariant(false);
      const auto whole = WholeNumberOf(value);
      if (whole) return QVariant(*whole != 0);
    }
    return std::nullopt;
  }
  if (targetType == QMetaType::QString) {
    const auto type = static_cast<QMetaType::Type>(value.metaType().id());
    if (IsIntegral(type) || type == QMetaType::Double || type == QMetaType::Bool) {
      return QVariant(value.toString());
    }
    return std::nullopt;
  }
  // convert() changes the variant in place, so it works on a copy. This path serves the remaining
  // types, such as images, when Qt knows a conversion.
  QVariant copy = value;
  if (copy.canConvert(target) && copy.convert(target)) return copy;
  return std::nullopt;
}

// Returns an invalid QMetaProperty both for a name without a leading capital and for an unknown
// one, so callers need the one isValid() test for either case.
QMetaProperty FindProperty(const QObject* object, const char* name) {
  if (!IsOwnMember(name)) return {};
  const int index = object->metaObject()->indexOfProperty(name);
  return index < 0 ? QMetaProperty() : object->metaObject()->property(index);
}

std::optional<QMetaMethod> FindMethod(const QObject* object, const char* name, qsizetype arity) {
  if (!IsOwnMember(name)) return std::nullopt;
  const QMetaObject* meta = object->metaObject();
  // A meta-object lists inherited methods first, so walking backwards finds the most derived
  // class's method before a base class's method of the same name and arity.
  for (int i = meta->methodCount() - 1; i >= 0; --i) {
    const QMetaMethod method = meta->method(i);
    // Signals and slots have other method types, so a name such as Click, declared as a signal, is
    // not callable this way.
    if (method.methodType() == QMetaMethod::Method && method.access() == QMetaMethod::Public &&
        method.name() == name && method.parameterCount() == arity) {
      return method;
    }
  }
  return std::nullopt;
}

}  // namespace

// A second failure raised before the access ends replaces the first. The function returns
// normally, so the member that calls it must return by itself.
void RaiseMemberFailure(const Failure& failure) { Pending() = failure; }

void SetMember(QObject* object, const char* name, const QVariant& value) {
  if (!object) throw NoObject(name);
  const QMetaProperty property = FindProperty(object, name);
  if (!property.isValid() || !property.isWritable()) throw NoMember(object, name);
  const auto converted = Converted(value, property.metaType());
  if (!converted) {
    throw Failure(
        failure::kInvalidProperty,
        QStringLiteral("%1 will not take the value %2").arg(QLatin1String(name), value.toString()));
  }
  // A setter called directly, not through this access, may have left a failure in the slot;
  // without the reset it would be blamed on this write.
  Pending().reset();
  const bool written = property.write(object, *converted);
  // The setter's own failure is thrown ahead of the general one below, since it says more. write()
  // can also report success although the setter refused the value, so its result alone is not
  // enough.
  ThrowPending();
  if (!written) {
    throw Failure(
        failure::kInvalidProperty,
        QStringLiteral("%1 will not take the value %2").arg(QLatin1String(name), value.toString()));
  }
}

QVariant GetMember(QObject* object, const char* name) {
  if (!object) throw NoObject(name);
  const QMetaProperty property = FindProperty(object, name);
  if (!property.isValid() || !property.isReadable()) throw NoMember(object, name);
  // Cleared for the same reason as in SetMember: what ThrowPending finds afterwards must come from
  // this read.
  Pending().reset();
  QVariant value = property.read(object);
  ThrowPending();
  return value;
}

void CallMember(QObject* object, const char* name) { CallMemberWith(object, name, {}); }

QVariant CallMemberWith(QObject* object, const char* name, const QVariantList& arguments) {
  if (!object) throw NoObject(name);
  // Ten is the size of the args array below and the number of arguments passed to invoke().
  if (arguments.size() > 10) throw NoMember(object, name);
  const auto method = FindMethod(object, name, arguments.size());
  if (!method) throw NoMember(object, name);

  std::vector<QVariant> converted;
  converted.reserve(static_cast<std::size_t>(arguments.size()));
  // All arguments are converted before the method runs, so a bad one leaves the object untouched.
  // The message counts from 1: a bad first argument is reported as argument 1.
  for (int i = 0; i < arguments.size(); ++i) {
    auto value = Converted(arguments[i], method->parameterMetaType(i));
    if (!value) {
      throw Failure(failure::kTypeMismatch, QStringLiteral("argument %1 of %2 is of the wrong type")
                                                .arg(i + 1)
                                                .arg(QLatin1String(name)));
    }
    converted.push_back(std::move(*value));
  }
  QGenericArgument args[10];
  for (std::size_t i = 0; i < converted.size(); ++i) {
    // The generic argument holds bare pointers to the type name and the data, so converted must
    // stay alive and unchanged until invoke() has returned. Entries past the last argument stay
    // empty.
    args[i] = QGenericArgument(converted[i].metaType().name(), converted[i].constData());
  }
  QVariant result;
  QGenericReturnArgument returned;
  // A method that returns void gets no return storage, and the caller receives an invalid
  // QVariant.
  if (method->returnMetaType().isValid() && method->returnMetaType().id() != QMetaType::Void) {
    // Creates a default value of the return type, whose storage invoke() then fills in through the
    // pointer from data().
    result = QVariant(method->returnMetaType());
    returned = QGenericReturnArgument(method->returnMetaType().name(), result.data());
  }
  Pending().reset();
  // A direct connection runs the method on this thread before invoke() returns. That puts its
  // failure in this thread's slot in time for ThrowPending, and keeps the argument pointers valid
  // during the call.
  const bool invoked =
      method->invoke(object, Qt::DirectConnection, returned, args[0], args[1], args[2], args[3],
                     args[4], args[5], args[6], args[7], args[8], args[9]);
  ThrowPending();
  if (!invoked) throw NoMember(object, name);
  return result;
}

ControlKind KindOf(const QObject* control) {
  if (!control) return ControlKind::None;
  const QMetaObject* meta = control->metaObject();
  // The lookup includes base classes, so a subclass that declares no kind of its own reports the
  // one it inherits.
  const int index = meta->indexOfClassInfo("ControlKind");
  if (index < 0) return ControlKind::None;
  const QLatin1String kind(meta->classInfo(index).value());
  // The strings must match the Q_CLASSINFO values exactly, including case; a value not in this
  // table is reported as None.
  static const std::pair<const char*, ControlKind> kKinds[] = {
      {"CheckBoxOrFrame", ControlKind::CheckBoxOrFrame},
      {"TextBox", ControlKind::TextBox},
      {"ComboBox", ControlKind::ComboBox},
      {"Label", ControlKind::Label},
      {"StyledButton", ControlKind::StyledButton},
      {"StyledSlider", ControlKind::StyledSlider},
      {"FileListBox", ControlKind::FileListBox},
      {"ListBox", ControlKind::ListBox},
  };
  for (const auto& [name, value] : kKinds) {
    if (kind == QLatin1String(name)) return value;
  }
  return ControlKind::None;
}

QList<QObject*> ControlsOf(QObject* window) {
  // qobject_cast gives null for a null window as well as for another class, so both end in the
  // failure below, with a null window named as "nothing".
  auto* filterWindow = qobject_cast<FilterWindow*>(window);
  if (!filterWindow) {
    throw Failure(failure::kNoSuchMember,
                  QStringLiteral("%1 has no member Controls")
                      .arg(QLatin1String(window ? window->metaObject()->className() : "nothing")));
  }
  return filterWindow->controls();
}

}  // namespace keyfade
