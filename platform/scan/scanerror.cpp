/*
 * Turns a status number into a fixed Chinese sentence for the user through a stateless switch, so
 * a caller can report a failure without device detail.
 */
#include "scanerror.h"

namespace kt::scan {

std::string statusText(ScanStatus status) {
    switch (status) {
    case ScanStatus::Ok: return "扫描完成";
    case ScanStatus::NoDevice: return "找不到扫描仪";
    case ScanStatus::Cancelled: return "扫描已取消";
    case ScanStatus::Jammed: return "扫描仪卡纸，请取出卡住的纸张后重新扫描";
    case ScanStatus::NoPaper: return "扫描仪中没有纸张，请放入纸张后重新扫描";
    case ScanStatus::CoverOpen: return "扫描仪盖板未关闭，请关好后重新扫描";
    case ScanStatus::IoError: return "扫描仪读写错误";
    case ScanStatus::Busy: return "扫描仪正被其他程序使用";
    case ScanStatus::FileError: return "无法写入扫描文件";
    case ScanStatus::InvalidSetting: return "扫描设置无效";
    case ScanStatus::NoMemory: return "内存不足，无法扫描";
    case ScanStatus::AccessDenied: return "无权使用扫描仪";
    }
    // Reached only by a value outside the enumerators, such as 12 cast to ScanStatus.
    return "扫描失败";
}

}  // namespace kt::scan
