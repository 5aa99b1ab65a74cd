// Fixed identifiers of the XML DOM stand-in (ktmsxml.dll).
#pragma once

#include "common/guid.h"

namespace kt::msxml {

inline const kt::Guid kLibidKtMsxml = kt::Guid::of("{8C2EB24A-8C3E-4866-BA7F-A4634EF24FA6}");

// One class id per ProgID the DOM document answers.
inline const kt::Guid kClsidDomDocument = kt::Guid::of("{55E11613-463B-4AF6-8493-1302E364845D}");    // MSXML2.DOMDocument
inline const kt::Guid kClsidDomDocument30 = kt::Guid::of("{22E32408-4854-42F9-A129-E6525D43C836}");  // MSXML2.DOMDocument.3.0
inline const kt::Guid kClsidXmlDom = kt::Guid::of("{AC03B33F-8CF6-472D-AEF2-AE93E5171522}");         // Microsoft.XMLDOM

// Interfaces: the document, the node kinds, lists and the parse error.
inline const kt::Guid kIidDomDocument = kt::Guid::of("{96721DAF-8191-41B1-95B6-2C0B9DB5B24F}");
inline const kt::Guid kIidDomNode = kt::Guid::of("{3FBDC30C-D16B-4096-8C60-2C4C907B319D}");
inline const kt::Guid kIidDomElement = kt::Guid::of("{A25E4742-02DC-4B0F-AA41-99AAF6EAC556}");
inline const kt::Guid kIidDomCharacterData = kt::Guid::of("{E0D3146D-3709-4D1F-B8BD-B77AC837332F}");
inline const kt::Guid kIidDomAttribute = kt::Guid::of("{095B191F-4F9B-47EB-852F-46132C938DEF}");
inline const kt::Guid kIidDomProcessingInstruction = kt::Guid::of("{6914CB1B-612A-4F98-BB50-E43449650897}");
inline const kt::Guid kIidDomNodeList = kt::Guid::of("{828B646A-E47D-458E-B391-2203888F2FAC}");
inline const kt::Guid kIidDomNamedNodeMap = kt::Guid::of("{8E254084-1912-4F33-8A3A-E6C0AF13630C}");
inline const kt::Guid kIidDomParseError = kt::Guid::of("{8BFB334B-4D1A-4D6D-87E4-6E0BDC79C9C8}");

}  // namespace kt::msxml
