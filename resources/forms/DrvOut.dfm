object fDrvOut: TfDrvOut
  Left = 320
  Top = 240
  BorderStyle = bsDialog
  Caption = 'Output Preferences'
  ClientWidth = 340
  ClientHeight = 292
  Color = clBtnFace
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Position = poScreenCenter
  OnShow = FormShow
  object PageControl1: TPageControl
    Left = 8
    Top = 8
    Width = 324
    Height = 244
    ActivePage = TabSheet1
    TabOrder = 0
    object TabSheet1: TTabSheet
      Caption = 'Audio'
      object GroupDevice: TGroupBox
        Left = 8
        Top = 8
        Width = 300
        Height = 76
        Caption = ' Playback Device '
        TabOrder = 0
        object LabDevice: TLabel
          Left = 12
          Top = 20
          Caption = 'Select audio device to use for playback '
        end
        object PlayCombo: TComboBox
          Left = 12
          Top = 40
          Width = 276
          Height = 21
          Style = csDropDownList
          TabOrder = 0
        end
      end
      object GroupCallback: TGroupBox
        Left = 8
        Top = 92
        Width = 300
        Height = 116
        Caption = ' Playback Callback '
        TabOrder = 1
        object LabCallback1: TLabel
          Left = 12
          Top = 20
          Caption = 'Select the callback method to be used'
        end
        object LabCallback2: TLabel
          Left = 12
          Top = 36
          Caption = 'Changing this may improve stability of playback'
        end
        object radioWindow: TRadioButton
          Left = 12
          Top = 60
          Width = 90
          Height = 17
          Caption = 'Window'
          TabOrder = 0
        end
        object radioThread: TRadioButton
          Left = 108
          Top = 60
          Width = 90
          Height = 17
          Caption = 'Thread'
          TabOrder = 1
        end
        object radioInterrupt: TRadioButton
          Left = 204
          Top = 60
          Width = 90
          Height = 17
          Caption = 'Interrupt'
          TabOrder = 2
        end
      end
    end
  end
  object btnOk: TButton
    Left = 168
    Top = 260
    Width = 75
    Height = 25
    Caption = 'OK'
    Default = True
    TabOrder = 1
    OnClick = btnOkClick
  end
  object btnCancel: TButton
    Left = 256
    Top = 260
    Width = 75
    Height = 25
    Caption = 'Cancel'
    Cancel = True
    TabOrder = 2
    OnClick = btnCancelClick
  end
end
