object ZelDesignerForm: TZelDesignerForm
  Left = 200
  Top = 120
  BorderStyle = bsNone
  Caption = 'Designer'
  ClientWidth = 131
  ClientHeight = 236
  Color = clBtnFace
  FormStyle = fsStayOnTop
  OnShow = FormShow
  OnHide = FormHide
  object Panel: TZelPanel
    Left = 0
    Top = 0
    Width = 131
    Height = 236
    Align = alClient
    Caption = ''
    Bevel.BevelInner = bvLowered
    Bevel.BevelOuter = bvRaised
    object ckbActive: TCheckBox
      Left = 8
      Top = 6
      Width = 115
      Height = 17
      Caption = 'Designer &Active'
      TabOrder = 0
      OnClick = CheckBoxClick
    end
    object ckbAuto: TCheckBox
      Left = 8
      Top = 24
      Width = 115
      Height = 17
      Caption = 'Auto &Update'
      TabOrder = 1
      OnClick = CheckBoxClick
    end
    object ckbSound: TCheckBox
      Left = 8
      Top = 42
      Width = 115
      Height = 17
      Caption = '&Sounds Enabled'
      TabOrder = 2
      OnClick = CheckBoxClick
    end
    object lblGroups: TLabel
      Left = 8
      Top = 64
      Caption = 'Visible groups'
    end
    object GroupBox: TListBox
      Left = 8
      Top = 80
      Width = 115
      Height = 90
      MultiSelect = True
      TabOrder = 3
    end
    object btnAll: TButton
      Left = 8
      Top = 176
      Width = 55
      Height = 22
      Caption = '&All'
      TabOrder = 4
      OnClick = btnAllClick
    end
    object btnNone: TButton
      Left = 68
      Top = 176
      Width = 55
      Height = 22
      Caption = '&None'
      TabOrder = 5
      OnClick = btnNoneClick
    end
    object btnHeight: TButton
      Left = 8
      Top = 206
      Width = 55
      Height = 22
      Caption = '&Height...'
      TabOrder = 6
      OnClick = btnHeightClick
    end
    object btnClose: TButton
      Left = 68
      Top = 206
      Width = 55
      Height = 22
      Caption = '&Close'
      Default = True
      ModalResult = 1
      TabOrder = 7
    end
  end
end
