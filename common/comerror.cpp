/*
 * Builds the exception that carries failures and maps between HRESULTs, VB error numbers, errno
 * values and Chinese texts. The raise functions all end in the ComError constructor, which fills
 * in a missing description from a constant table or, failing that, from the code in hex. A file
 * error passes through raiseErrno and raiseVb, becoming first a VB number and then an HRESULT. In
 * the other direction, number() gives whoever traps the error a VB number for the codes it
 * recognises.
 */
#include "comerror.h"

#include <cerrno>
#include <cstring>

namespace kt {

namespace {

// The text is a string literal, so the table owns nothing. Different codes may share a text, as
// the dispatch and VB overflow errors do.
struct Description {
    HRESULT hr;
    const char* text;
};

// The texts a Chinese system shows for the errors the components raise.
const Description kDescriptions[] = {
    {E_FAIL, "未指定的错误"},
    {E_NOTIMPL, "未实现"},
    {E_NOINTERFACE, "不支持此接口"},
    {E_POINTER, "无效指针"},
    {E_ABORT, "操作已中止"},
    {E_UNEXPECTED, "灾难性故障"},
    {E_ACCESSDENIED, "拒绝访问。"},
    {E_OUTOFMEMORY, "内存不足"},
    {E_INVALIDARG, "参数不正确。"},
    {DISP_E_UNKNOWNINTERFACE, "未知接口。"},
    {DISP_E_MEMBERNOTFOUND, "找不到成员。"},
    {DISP_E_PARAMNOTFOUND, "找不到参数。"},
    {DISP_E_TYPEMISMATCH, "类型不匹配"},
    {DISP_E_UNKNOWNNAME, "对象不支持该属性或方法"},
    {DISP_E_NONAMEDARGS, "不支持命名参数"},
    {DISP_E_BADVARTYPE, "变量类型错误"},
    {DISP_E_EXCEPTION, "发生意外。"},
    {DISP_E_OVERFLOW, "溢出"},
    {DISP_E_BADINDEX, "下标越界"},
    {DISP_E_PARAMNOTOPTIONAL, "参数不可选"},
    {DISP_E_BADPARAMCOUNT, "参数个数错误或无效的属性赋值"},
    {DISP_E_DIVBYZERO, "除数为零"},
    {CLASS_E_NOAGGREGATION, "此类不能以聚合方式创建"},
    {CLASS_E_CLASSNOTAVAILABLE, "类工厂无法提供请求的类"},
    {REGDB_E_CLASSNOTREG, "没有注册类"},
    {REGDB_E_READREGDB, "无法从注册表读取项"},
    {REGDB_E_WRITEREGDB, "无法将项写入注册表"},
    {REGDB_E_KEYMISSING, "在注册表中找不到项"},
    {CO_E_CLASSSTRING, "无效的类字符串"},
    {CO_E_DLLNOTFOUND, "找不到 DLL"},
    {CO_E_ERRORINDLL, "映像中有错误"},
    {SELFREG_E_TYPELIB, "无法注册类型库"},
    {SELFREG_E_CLASS, "无法注册类"},
    {TYPE_E_ELEMENTNOTFOUND, "找不到元素"},
    {vbErrorHr(vberr::InvalidCall), "无效的过程调用或参数"},
    {vbErrorHr(vberr::Overflow), "溢出"},
    {vbErrorHr(vberr::OutOfMemory), "内存溢出"},
    {vbErrorHr(vberr::SubscriptOutOfRange), "下标越界"},
    {vbErrorHr(vberr::DivisionByZero), "除数为零"},
    {vbErrorHr(vberr::TypeMismatch), "类型不匹配"},
    {vbErrorHr(vberr::BadFileNameOrNumber), "错误的文件名或号码"},
    {vbErrorHr(vberr::FileNotFound), "文件未找到"},
    {vbErrorHr(vberr::BadFileMode), "错误的文件方式"},
    {vbErrorHr(vberr::FileAlreadyOpen), "文件已打开"},
    {vbErrorHr(vberr::DeviceIoError), "设备 I/O 错误"},
    {vbErrorHr(vberr::FileAlreadyExists), "文件已存在"},
    {vbErrorHr(vberr::DiskFull), "磁盘已满"},
    {vbErrorHr(vberr::InputPastEnd), "输入超出文件尾"},
    {vbErrorHr(vberr::TooManyFiles), "文件过多"},
    {vbErrorHr(vberr::DeviceUnavailable), "设备不可用"},
    {vbErrorHr(vberr::PermissionDenied), "没有权限"},
    {vbErrorHr(vberr::DiskNotReady), "磁盘未准备好"},
    {vbErrorHr(vberr::PathFileAccessError), "路径/文件访问错误"},
    {vbErrorHr(vberr::PathNotFound), "未找到路径"},
    {vbErrorHr(vberr::InvalidFileFormat), "无效的文件格式"},
    {vbErrorHr(vberr::InvalidPropertyValue), "无效属性值"},
    {vbErrorHr(vberr::ObjectRequired), "缺少对象"},
    {vbErrorHr(vberr::CannotCreateObject), "ActiveX 部件不能创建对象"},
    {vbErrorHr(vberr::NotSupported), "对象不支持该属性或方法"},
    {vbErrorHr(vberr::ArgumentNotOptional), "参数不可选"},
    {vbErrorHr(vberr::WrongArgumentCount), "参数个数错误或无效的属性赋值"},
    {vbErrorHr(vberr::CancelError), "选定了“取消”"},
};

}  // namespace

// Scans the table in order and returns the first match. An unlisted code gives an empty string,
// which makes the constructor fall back to the hex form.
std::string standardDescription(HRESULT hr) {
    for (const auto& d : kDescriptions) {
        if (d.hr == hr) return d.text;
    }
    return {};
}

ComError::ComError(HRESULT code, std::string desc, std::string src)
    : hr(code), source(std::move(src)), description(std::move(desc)) {
    if (description.empty()) description = standardDescription(hr);
    if (description.empty()) {
        // In UTF-8 the five Chinese characters take 15 bytes, the space and the 0x prefix three,
        // the digits eight and the terminator one: 27 of the 32.
        char buf[32];
        std::snprintf(buf, sizeof buf, "自动化错误 0x%08X", static_cast<unsigned>(hr));
        description = buf;
    }
}

long ComError::number() const {
    const auto u = static_cast<std::uint32_t>(hr);
    // For 0x800A0035 the high word matches and the low word, 0x35, gives 53, file not found.
    if ((u & 0xFFFF0000u) == 0x800A0000u) return static_cast<long>(u & 0xFFFF);
    switch (hr) {
    // These codes lie outside that range but have a VB counterpart: a dispatch type mismatch, for
    // example, reports 13.
    case DISP_E_TYPEMISMATCH: return vberr::TypeMismatch;
    case DISP_E_OVERFLOW: return vberr::Overflow;
    case DISP_E_BADINDEX: return vberr::SubscriptOutOfRange;
    // Both codes become 438, so a caller that must tell them apart has to look at hr.
    case DISP_E_UNKNOWNNAME:
    case DISP_E_MEMBERNOTFOUND: return vberr::NotSupported;
    case DISP_E_PARAMNOTOPTIONAL: return vberr::ArgumentNotOptional;
    case DISP_E_BADPARAMCOUNT: return vberr::WrongArgumentCount;
    case E_OUTOFMEMORY: return vberr::OutOfMemory;
    case REGDB_E_CLASSNOTREG: return vberr::CannotCreateObject;
    default: return hr;
    }
}

void raise(HRESULT hr, std::string desc, std::string src) { throw ComError(hr, std::move(desc), std::move(src)); }

void raiseVb(int number, std::string desc, std::string src) {
    throw ComError(vbErrorHr(number), std::move(desc), std::move(src));
}

// The caller passes the errno value, so it must save it before another call overwrites it. This
// throws for any value, even 0, with 75 (path/file access error) as the fallback.
void raiseErrno(int err, std::string src) {
    int number = vberr::PathFileAccessError;
    switch (err) {
    case ENOENT: number = vberr::FileNotFound; break;
    case ENOTDIR: number = vberr::PathNotFound; break;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY: number = vberr::PermissionDenied; break;
    case EEXIST: number = vberr::FileAlreadyExists; break;
    case ENOSPC:
    case EDQUOT: number = vberr::DiskFull; break;
    case EIO: number = vberr::DeviceIoError; break;
    case EMFILE:
    case ENFILE: number = vberr::TooManyFiles; break;
    case ENOMEM: number = vberr::OutOfMemory; break;
    case ENAMETOOLONG: number = vberr::BadFileNameOrNumber; break;
    case EISDIR:
    default: number = vberr::PathFileAccessError; break;
    }
    // The empty description leaves the text to the constructor: ENOSPC becomes 61, whose table
    // entry is the disk-full message.
    raiseVb(number, {}, std::move(src));
}

}  // namespace kt
